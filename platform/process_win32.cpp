// process: the command runner on Windows (CreateProcessW, anonymous pipes, one thread per stream).
#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/children.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/process_os.hpp"
#include "platform/shutdown.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

using win32::Handle;
using win32::last_error;

struct Pipe {
  Handle read;
  Handle write;
};

// Neither end is inheritable when made; the child's end becomes so only while the child is created.
Result<Pipe> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // 64 KiB instead of the default page keeps a chatty child from waiting on our readers.
  if (!::CreatePipe(&read, &write, nullptr, 65536)) return last_error("CreatePipe");
  return Pipe{Handle(read), Handle(write)};
}

std::u16string upper_ascii(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

// Our environment with the overrides applied, as a UTF-16 block sorted by upper-cased name as
// CreateProcessW documents. Names compare without regard to case, so an inherited "Home" is replaced
// by HOME.
std::wstring environment_block(const LaunchSpec& spec) {
  std::vector<std::string> inherited;
  for (const auto& [name, value] : environment()) inherited.push_back(name + "=" + value);
  const std::vector<std::string> merged = process_os::child_environment_of(std::move(inherited), spec);
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  entries.reserve(merged.size());
  for (const std::string& entry : merged) {
    entries.emplace_back(utf8_to_utf16(process_os::entry_name(entry)), utf8_to_utf16(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return upper_ascii(a.first) < upper_ascii(b.first);
  });
  std::wstring block;
  for (const auto& entry : entries) {
    block.append(entry.second.begin(), entry.second.end());
    block += L'\0';
  }
  // An empty block still needs its terminator: two NULs in all.
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// The attribute list that limits inheritance to the child's three pipe ends.
class HandleList {
 public:
  HandleList() = default;
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (initialised_) ::DeleteProcThreadAttributeList(list());
  }

  Status init(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return last_error("InitializeProcThreadAttributeList");
    }
    initialised_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr)) {
      return last_error("UpdateProcThreadAttribute");
    }
    return std::nullopt;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

// The handle list already keeps other launches' pipe ends out of our child. Emulators that accept
// the list but ignore it would still hand them over, so the child's ends are also made inheritable
// only inside this lock, and closed or made private again before it is released.
std::mutex& inheritance_lock() {
  static std::mutex lock;
  return lock;
}

// A job object of the child's own, which the processes it starts join too, and which ends them all
// when its last handle closes, also when this process dies without a chance to end them. Empty when
// the system gives the child no job (a job that allows no nested one): its tree is then the child
// alone.
Handle tree_job_for(HANDLE process) {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return Handle();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !::AssignProcessToJobObject(job.get(), process)) {
    return Handle();
  }
  return job;
}

std::intptr_t key_of(HANDLE pipe) { return reinterpret_cast<std::intptr_t>(pipe); }

// Each call is registered in `calls`, so that giving up can cancel it (our ends are synchronous
// anonymous pipes, whose calls nothing else ends while another process holds the far end).
void write_all_ignoring_errors(HANDLE pipe, const std::string& bytes, process_os::PipeCalls& calls) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const DWORD chunk = rest.size() > 65536 ? 65536 : static_cast<DWORD>(rest.size());
    DWORD written = 0;
    if (!calls.enter(key_of(pipe))) return;
    const BOOL wrote = ::WriteFile(pipe, rest.data(), chunk, &written, nullptr);
    calls.leave(key_of(pipe));
    // ERROR_NO_DATA / ERROR_BROKEN_PIPE: the child exited or closed its input without reading
    // everything; that is its right. ERROR_OPERATION_ABORTED: given up.
    if (!wrote || written == 0) return;
    rest.remove_prefix(written);
  }
}

// Once given up, what is already in the pipe is still taken, up to 1 MiB (so a process that floods
// it cannot keep us), without waiting for more.
constexpr int kChunksAfterGivingUp = 16;

void read_to_end(HANDLE pipe, std::string& out, process_os::PipeCalls& calls) {
  char chunk[65536];
  int chunks_left = kChunksAfterGivingUp;
  for (;;) {
    DWORD n = 0;
    if (!calls.enter(key_of(pipe))) {
      DWORD available = 0;
      if (chunks_left-- == 0 || !::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0 ||
          !::ReadFile(pipe, chunk, std::min<DWORD>(available, sizeof chunk), &n, nullptr)) {
        return;
      }
      out.append(chunk, n);
      continue;
    }
    const BOOL read = ::ReadFile(pipe, chunk, sizeof chunk, &n, nullptr);
    const DWORD error = ::GetLastError();
    calls.leave(key_of(pipe));
    if (!read) {
      // Cancelled by giving up: the loop takes what is left.
      if (error == ERROR_OPERATION_ABORTED) continue;
      // The writer's end closing shows as ERROR_BROKEN_PIPE: that is the end of the stream.
      if (error != ERROR_BROKEN_PIPE) out.clear();
      return;
    }
    out.append(chunk, n);
  }
}

}  // namespace

Result<ProcessOutput> run_process(const LaunchSpec& spec) {
  // The limit counts from the start of the launch, the child's creation included.
  const auto deadline = process_os::deadline_of(spec, std::chrono::steady_clock::now());
  if (!deadline) return deadline.error();
  auto in = make_pipe();
  if (!in) return in.error();
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();

  std::vector<std::string> argv;
  argv.reserve(spec.args.size() + 1);
  argv.push_back(spec.program);
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  std::wstring command_line = win32::wide(quote_windows_command_line(argv));
  std::wstring env_block = environment_block(spec);
  const std::wstring directory = spec.working_directory ? win32::wide(*spec.working_directory) : std::wstring();
  const std::string context = "CreateProcessW \"" + spec.program + "\"" +
                              (spec.working_directory ? " in \"" + *spec.working_directory + "\"" : "");

  HANDLE child_ends[3] = {in.value().read.get(), out.value().write.get(), err.value().write.get()};
  HandleList handle_list;
  if (Status status = handle_list.init(child_ends, 3)) return *status;

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_ends[0];
  startup.StartupInfo.hStdOutput = child_ends[1];
  startup.StartupInfo.hStdError = child_ends[2];
  startup.lpAttributeList = handle_list.list();

  PROCESS_INFORMATION info = {};
  // Tracked, so that the process's shutdown ends the child if it is still running then.
  auto spawned = children::create_tracked([&]() -> Result<children::Child> {
    std::lock_guard<std::mutex> hold(inheritance_lock());
    for (HANDLE h : child_ends) {
      if (!::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return last_error(context);
    }
    // No application name: the system finds the program from the command line's first word, with
    // the usual search and ".exe" appended, as a shell would.
    // Suspended until it is in its job, so that nothing it starts can escape the job.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                        (spec.own_console ? CREATE_NO_WINDOW : 0);
    const BOOL created = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags,
                                          env_block.data(), spec.working_directory ? directory.c_str() : nullptr,
                                          &startup.StartupInfo, &info);
    const DWORD code = ::GetLastError();
    // Our copies of the child's ends must go, or the readers never see the end of the stream.
    in.value().read.reset();
    out.value().write.reset();
    err.value().write.reset();
    if (!created) return Error::from_os(static_cast<int>(code), context);
    Handle job = tree_job_for(info.hProcess);
    if (::ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
      Error error = last_error("ResumeThread");
      ::TerminateProcess(info.hProcess, 1);
      ::WaitForSingleObject(info.hProcess, INFINITE);
      ::CloseHandle(info.hThread);
      ::CloseHandle(info.hProcess);
      return error;
    }
    return children::Child{reinterpret_cast<children::ChildId>(info.hProcess),
                           reinterpret_cast<std::intptr_t>(job.release())};
  });
  if (!spawned) return spawned.error();
  Handle process(info.hProcess);
  Handle(info.hThread).reset();
  Handle stdin_writer = std::move(in.value().write);
  Handle stdout_reader = std::move(out.value().read);
  Handle stderr_reader = std::move(err.value().read);

  process_os::PipeCalls calls;
  process_os::ChildPipes pipes = process_os::pipes_over(
      stdin_writer, stdout_reader, stderr_reader,
      [&calls](HANDLE pipe, const std::string& bytes) { write_all_ignoring_errors(pipe, bytes, calls); },
      [&calls](HANDLE pipe, std::string& out) { read_to_end(pipe, out, calls); },
      [&calls] {
        calls.give_up([](std::intptr_t end) { ::CancelIoEx(reinterpret_cast<HANDLE>(end), nullptr); });
      });
  const auto id = reinterpret_cast<children::ChildId>(process.get());
  process_os::ChildControl control;
  control.await_end = [id](std::optional<std::chrono::steady_clock::time_point> deadline) {
    return children::await_end(id, deadline);
  };
  control.end_tree = [id] { children::end_tree(id); };
  control.finish = [&process, id](ProcessOutput& output) -> Status {
    if (auto finished = children::finish_tracked(id); !finished) return finished.error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return last_error("GetExitCodeProcess");
    output.code = code;
    return std::nullopt;
  };
  auto output = process_os::exchange_with_child(pipes, spec.stdin_bytes, control, spec.program, deadline.value());
  // Ctrl-C on the console we share with the child may end it a moment before our handler runs: that
  // ending is the request's, not the child's, and must not be reported as a failure of its own.
  if (output && !output.value().timed_out) settle_child_ending(std::nullopt, output.value().code);
  return output;
}

// Windows ends processes with exit codes, not signals.
std::string signal_name(int) { return {}; }

}  // namespace platform
