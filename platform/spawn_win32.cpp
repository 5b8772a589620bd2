// spawn: what the Windows launchers share: pipes, the child's environment block, the program's file,
// the handles a child may inherit and the job that holds its tree.
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/children.hpp"
#include "platform/env.hpp"
#include "platform/process_os.hpp"
#include "platform/spawn_win32.hpp"
#include "platform/utf16.hpp"

namespace platform::process_os {

using win32::Handle;
using win32::last_error;

// Neither end is inheritable when made; the child's end becomes so only while the child is created.
Result<Pipe> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // 64 KiB instead of the default page keeps a chatty child from waiting on our readers.
  if (!::CreatePipe(&read, &write, nullptr, 65536)) return last_error("CreatePipe");
  return Pipe{Handle(read), Handle(write)};
}

std::vector<std::string> inherited_environment() {
  std::vector<std::string> inherited;
  for (const auto& [name, value] : environment()) inherited.push_back(name + "=" + value);
  return inherited;
}

// The child's environment as a UTF-16 block sorted by upper-cased name as CreateProcessW documents.
// Names compare without regard to case as the system compares them (CompareStringOrdinal), so an
// inherited "Home" is replaced by HOME and "name_ä" by "NAME_Ä".
std::wstring environment_block(const std::vector<std::string>& merged) {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  entries.reserve(merged.size());
  for (const std::string& entry : merged) {
    entries.emplace_back(utf8_to_utf16(entry_name(entry)), utf8_to_utf16(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.first.data()), static_cast<int>(a.first.size()),
                                  reinterpret_cast<const wchar_t*>(b.first.data()), static_cast<int>(b.first.size()),
                                  TRUE) == CSTR_LESS_THAN;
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

// The file to start for a bare program name when the launch gives the child a PATH of its own: the
// first existing file of windows_program_files, as a shell given that environment finds it.
// CreateProcessW's own search would look at our PATH instead, and first in our program's directory
// and the current directory; those are searched only where the child's PATH names them, since a
// sealed launch sets PATH to decide which program runs, and a file that happens to lie beside our
// program or in the directory the run started from must not win over it. Without PATH the system's
// directories are searched, where the system keeps its own programs. Nothing when CreateProcessW's
// own search stands.
Result<std::optional<std::string>> program_file(const LaunchSpec& spec, const std::vector<std::string>& child_env,
                                                const std::string& context) {
  std::string system_path;
  wchar_t directory[MAX_PATH + 1];
  const UINT system = ::GetSystemDirectoryW(directory, MAX_PATH + 1);
  if (system > 0 && system <= MAX_PATH) system_path = win32::narrow(std::wstring_view(directory, system));
  const UINT windows = ::GetWindowsDirectoryW(directory, MAX_PATH + 1);
  if (windows > 0 && windows <= MAX_PATH) system_path += ";" + win32::narrow(std::wstring_view(directory, windows));
  const std::optional<std::vector<std::string>> files = windows_program_files(spec, child_env, system_path);
  if (!files) return std::optional<std::string>();
  for (const std::string& file : *files) {
    const DWORD attributes = ::GetFileAttributesW(win32::wide(file).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::optional<std::string>(file);
    }
  }
  return Error::from_os(ERROR_FILE_NOT_FOUND, context);
}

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

Result<SpawnedChild> spawn_child(const LaunchSpec& spec, Prelude& prelude, Pipe& in, Pipe& out, Pipe& err) {
  const std::vector<std::string>& child_env = prelude.env;
  std::wstring env_block = environment_block(child_env);
  const std::wstring directory = spec.working_directory ? win32::wide(*spec.working_directory) : std::wstring();
  const std::string context = "CreateProcessW \"" + spec.program + "\"" +
                              (spec.working_directory ? " in \"" + *spec.working_directory + "\"" : "");
  const Result<std::optional<std::string>> found = program_file(spec, child_env, context);
  if (!found) return found.error();
  // A program found here is also the command line's first word: a batch file runs as the system
  // hands the command line to its interpreter, which would search for a bare name again.
  std::vector<std::string>& argv = prelude.argv;
  if (found.value()) argv.front() = *found.value();
  std::wstring command_line = win32::wide(quote_windows_command_line(argv));
  const std::wstring application = found.value() ? win32::wide(*found.value()) : std::wstring();

  HANDLE child_ends[3] = {in.read.get(), out.write.get(), err.write.get()};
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
    // Without a program found above, no application name: the system finds the program from the
    // command line's first word, with its usual search and ".exe" appended.
    // Suspended until it is in its job, so that nothing it starts can escape the job.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                        (spec.own_console ? CREATE_NO_WINDOW : 0);
    const BOOL created = ::CreateProcessW(found.value() ? application.c_str() : nullptr, command_line.data(), nullptr,
                                          nullptr, TRUE, flags, env_block.data(),
                                          spec.working_directory ? directory.c_str() : nullptr, &startup.StartupInfo,
                                          &info);
    const DWORD code = ::GetLastError();
    // Our copies of the child's ends must go, or the readers never see the end of the stream.
    in.read.reset();
    out.write.reset();
    err.write.reset();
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
  Handle(info.hThread).reset();
  return SpawnedChild{spawned.value(), Handle(info.hProcess)};
}

}  // namespace platform::process_os
