// shutdown: termination requests on POSIX, taken by a sigwait thread, so no code runs in a signal
// handler at all.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/shutdown.hpp"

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

void watch(sigset_t set) {
  bool serving = false;
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) continue;
    if (serving) end_by(signal);  // a second request does not wait for the steps
    serving = true;
    // The steps run on a thread of their own, so that this one can still take a second request
    // when a step hangs.
    try {
      std::thread([signal] {
        detail::serve_termination_request();
        end_by(signal);
      }).detach();
    } catch (const std::system_error&) {
      detail::serve_termination_request();
      end_by(signal);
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
  try {
    std::thread(watch, set).detach();
  } catch (const std::system_error& e) {
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return Error::from_os(e.code().value(), "start the termination watcher");
  }
  watched() = std::move(taken);
  started = true;
  return std::nullopt;
}

std::span<const int> watched_signals() { return watched(); }

void exit_leaving_threads(int status) { std::exit(status); }

}  // namespace platform
