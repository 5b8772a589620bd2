#pragma once
// The end of the process, however it comes: the steps that release what the process holds outside
// itself (child processes, temporary directories), and termination requests (Ctrl-C, SIGTERM, ...).
//
// Design. Each facility that creates such resources keeps its own registry of live ones under its
// own lock, and registers one shutdown step here. The step first marks the registry closed (from
// then on the facility refuses to create anything, under the same lock as its creations, so nothing
// slips past) and then releases every registered resource. shut_down() runs the steps once, ordered
// by stage: children end before the files they could still write into are removed. It runs:
//   - from the harness entry when a run ends, whatever the way (finished, failed, fail-fast stop, I/O
//     error): cases abandoned by a stop may still be creating homes or launching children;
//   - on a termination request, from a watcher thread (never from a signal handler);
//   - at exit, as a backstop for programs that never call it.
// Nothing here knows what the steps release; the platform's command runner and the suite's sandbox
// homes hook in.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/error.hpp"

namespace platform {

// The order of the steps; lower stages run first.
enum class ShutdownStage : int {
  end_children = 0,  // end the children's trees still running, and reap the children
  remove_files = 1,  // remove temporary trees
};

// Registers `step` to run once at shutdown; thread-safe. `step` must not throw. A step of the
// end_children stage is quick, and runs once more on a second termination request, possibly while
// its first run is still going on: it must bear that. Returns false, and
// registers nothing, when shutdown has already begun: the caller's facility is then closed from the
// start.
bool on_shutdown(ShutdownStage stage, void (*step)());

// Whether any step is registered, that is whether a shutdown would release anything. Thread-safe.
bool has_shutdown_steps();

// Runs every registered step once, in stage order (registration order within a stage). Thread-safe
// and idempotent: a caller that comes while another runs the steps waits until they are done. When
// the steps run because of a termination request, it never returns: the process is about to end by
// that request, and must not end another way first.
void shut_down() noexcept;

// Serves termination requests from now on: SIGINT, SIGTERM and SIGHUP on POSIX (each unless the
// process inherited it ignored or blocked), Ctrl-C, Ctrl-Break and closing the console on Windows.
// On a request: termination_requested() turns true, the steps run, and the process ends with the
// request's conventional status (POSIX: the default action of the signal is restored and the signal
// raised again; Windows: STATUS_CONTROL_C_EXIT). A second request while the steps run ends the
// process as soon as the end_children steps have run once more. POSIX: call on the main thread before any other thread starts, since the signals
// are blocked in the calling thread and every thread started later inherits that, and a watcher
// thread takes them with sigwait. Idempotent. Fails when the signals cannot be blocked or the watcher
// cannot start (nothing is then changed).
Status watch_termination_requests();

// True once a termination request arrived.
bool termination_requested();

// Ends the process with exit status `status` while threads it abandoned may still be running
// (threads_abandoned() in thread.hpp); call after shut_down(). POSIX: as std::exit does, exit
// handlers and the destructors of static objects included. Windows: the C and C++ standard streams
// are flushed and the process ends at once (TerminateProcess), without exit handlers: there exit()
// deletes the C++ runtime's pthread key for thread_local destructors, and the toolchain's pthreads
// layer deadlocks when a thread ends meanwhile (the deletion holds the key lock and waits for each
// thread's own lock, which an ending thread holds while it waits for the key lock).
[[noreturn]] void exit_leaving_threads(int status);

// For the command runner, once a child has ended with `signal` (POSIX) or exit code `code` (Windows).
// An ending that looks like a termination request's (SIGINT, SIGTERM or SIGHUP among the signals
// watched here; STATUS_CONTROL_C_EXIT) may come from a request that reaches this process too (a
// signal to a group we share, Ctrl-C on a shared console), a moment before the request is taken here.
// When such a request is pending or arrives within a short grace, the calling thread waits for the
// process to end by it and never returns, so that the child's ending is never reported as a failure
// of its own. Otherwise it returns: at once for any other ending, after the grace for one that only
// looked like a request's.
void settle_child_ending(std::optional<int> signal, std::uint32_t code);

// The signals that watch_termination_requests() blocked (empty before it, and on Windows). The
// command runner unblocks them in its children, which must not inherit our mask.
std::span<const int> watched_signals();

namespace detail {
// For the platform's request watchers: marks the request and runs the steps (waiting for a run in
// progress). Returns when they are done.
void serve_termination_request() noexcept;
// Marks the request at once, before it is served, so that a child's ending can be told apart.
void note_termination_request() noexcept;
// Runs the end_children steps again, for a second request that will not wait for the whole run.
void run_urgent_steps() noexcept;
// Never returns: for a thread that must wait while the process ends by a termination request.
[[noreturn]] void wait_for_the_end() noexcept;
}  // namespace detail

}  // namespace platform
