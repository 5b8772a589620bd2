// process: the command runner on Windows (CreateProcessW, anonymous pipes, one thread per stream).
#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/children.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/process_os.hpp"
#include "platform/process_workers.hpp"
#include "platform/shutdown.hpp"
#include "platform/spawn_win32.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

using win32::Handle;
using win32::last_error;

using process_os::make_pipe;
using process_os::Pipe;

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
  Result<process_os::Prelude> prelude = process_os::prepare_launch(spec, process_os::inherited_environment());
  if (!prelude) return prelude.error();
  const auto deadline = prelude.value().deadline;
  auto made = process_os::make_pipes<Pipe>(make_pipe);
  if (!made) return made.error();
  Pipe& in = made.value()[0];
  Pipe& out = made.value()[1];
  Pipe& err = made.value()[2];

  auto spawned = process_os::spawn_child(spec, prelude.value(), in, out, err);
  if (!spawned) return spawned.error();
  Handle process = std::move(spawned.value().process);
  Handle stdin_writer = std::move(in.write);
  Handle stdout_reader = std::move(out.read);
  Handle stderr_reader = std::move(err.read);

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
  control.await_end = [id](std::optional<std::chrono::steady_clock::time_point> until) {
    return children::await_end(id, until);
  };
  control.end_tree = [id] { children::end_tree(id); };
  control.finish = [&process, id](ProcessOutput& output) -> Status {
    if (auto finished = children::finish_tracked(id); !finished) return finished.error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return last_error("GetExitCodeProcess");
    output.code = code;
    return std::nullopt;
  };
  auto output = process_os::exchange_with_child(pipes, spec.stdin_bytes, control, spec.program, deadline);
  // Ctrl-C on the console we share with the child may end it a moment before our handler runs: that
  // ending is the request's, not the child's, and must not be reported as a failure of its own.
  if (output && !output.value().timed_out) settle_child_ending(std::nullopt, output.value().code);
  return output;
}

// Windows ends processes with exit codes, not signals.
std::string signal_name(int) { return {}; }

}  // namespace platform
