// shutdown: termination requests on POSIX, taken by a sigwait thread, so no code runs in a signal
// handler at all.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shutdown.hpp"
#include "platform/thread_os.hpp"

namespace platform {
namespace {

constexpr int kRequests[] = {SIGINT, SIGTERM, SIGHUP};

// Written once, before the watcher starts; read by the command runner afterwards.
std::vector<int>& watched() {
  static std::vector<int>* const signals = new std::vector<int>;
  return *signals;
}

// Ends the process by `signal` with its default action, as if we had never caught it.
[[noreturn]] void end_by(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // Raised at this thread, where it is now unblocked: the default action ends the whole process.
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Not reached for the signals we watch; the shell's convention for a death by signal otherwise.
  ::_exit(128 + signal);
}

// The watcher and the thread that serves a request have a stack of their own size, not the process's
// stack limit, which ulimit -s may have made too small for the steps.
constexpr std::size_t kStack = 256 * 1024;

// Starts entry(arg) on a detached thread; the error when no thread could start.
Status start_detached(void* (*entry)(void*), void* arg) {
  Result<pthread_t> started = thread_os::start_thread(kStack, entry, arg);
  if (!started) return started.error();
  ::pthread_detach(started.value());
  return std::nullopt;
}

[[noreturn]] void serve_and_end(int signal) {
  detail::serve_termination_request();
  end_by(signal);
}

void* serve_main(void* arg) { serve_and_end(static_cast<int>(reinterpret_cast<std::intptr_t>(arg))); }

// The signals the watcher takes; written once, before it starts. Handed over in static storage rather
// than on the heap: a thread's first free() gives it an allocation arena of its own, which the
// watcher, allocating nothing else, would map for this alone.
sigset_t g_watched_set;

void* watch_main(void*) {
  const sigset_t set = g_watched_set;
  bool serving = false;
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) continue;
    detail::note_termination_request();
    if (serving) {
      // A second request does not wait for the steps; it still ends every child's tree first.
      detail::run_urgent_steps();
      end_by(signal);
    }
    serving = true;
    // The steps run on a thread of their own, so that this one can still take a second request
    // when a step hangs. Without a thread, they run here.
    if (Status no_thread = start_detached(&serve_main, reinterpret_cast<void*>(static_cast<std::intptr_t>(signal)))) {
      serve_and_end(signal);
    }
  }
}

}  // namespace

Status watch_termination_requests() {
  static std::mutex once;
  static bool started = false;
  std::lock_guard lock(once);
  if (started) return std::nullopt;

  sigset_t current;
  if (int rc = ::pthread_sigmask(SIG_BLOCK, nullptr, &current); rc != 0) return Error::from_os(rc, "pthread_sigmask");
  sigset_t set;
  sigemptyset(&set);
  std::vector<int> taken;
  for (int signal : kRequests) {
    // A signal we were started with ignored (nohup, a background job) or blocked stays so: whoever
    // started us asked for that.
    struct sigaction action = {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    if (sigismember(&current, signal)) continue;
    sigaddset(&set, signal);
    taken.push_back(signal);
  }
  if (taken.empty()) {
    started = true;
    return std::nullopt;
  }
  if (int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) return Error::from_os(rc, "pthread_sigmask");
  g_watched_set = set;
  if (Status error = start_detached(&watch_main, nullptr)) {
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    error->context = "start the termination watcher";
    return error;
  }
  watched() = std::move(taken);
  started = true;
  return std::nullopt;
}

std::span<const int> watched_signals() { return watched(); }

void settle_child_ending(std::optional<int> signal, std::uint32_t) {
  if (!signal) return;
  const std::vector<int>& taken = watched();
  if (std::find(taken.begin(), taken.end(), *signal) == taken.end()) return;
  // A signal sent to several processes at once is pending here from the moment it was sent, until
  // the watcher takes it; the grace covers the watcher's way from taking it to marking it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  for (;;) {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    bool request = termination_requested();
    for (int watched_signal : taken) request = request || sigismember(&pending, watched_signal) == 1;
    if (request) detail::wait_for_the_end();
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void exit_leaving_threads(int status) { std::exit(status); }

}  // namespace platform
