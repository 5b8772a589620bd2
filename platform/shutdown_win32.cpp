// shutdown: termination requests on Windows, through the console control handler. The system calls
// the handler on a thread of its own, so it may take locks and wait like any other code.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/shutdown.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

// The status a console process ends with when Ctrl-C or Ctrl-Break ends it.
constexpr UINT kControlCExit = 0xC000013AU;

std::atomic<bool> g_serving{false};
// True once the handler is installed: before that, no request is ever taken.
std::atomic<bool> g_watching{false};

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;  // logoff and shutdown concern services; the default handling stays
  }
  // Each event gets a thread of its own: a second request ends the process without waiting for the
  // steps, once every child's tree is ended (the job objects would end them as the process ends, but
  // only where the system keeps that promise).
  detail::note_termination_request();
  if (!g_serving.exchange(true)) {
    detail::serve_termination_request();
  } else {
    detail::run_urgent_steps();
  }
  // TerminateProcess rather than ExitProcess: the case threads still running must not run the DLL
  // and runtime exit code under our feet.
  ::TerminateProcess(::GetCurrentProcess(), kControlCExit);
  return TRUE;
}

}  // namespace

Status watch_termination_requests() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return std::nullopt;
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
    started = false;
    return win32::last_error("SetConsoleCtrlHandler");
  }
  g_watching = true;
  return std::nullopt;
}

std::span<const int> watched_signals() { return {}; }

void settle_child_ending(std::optional<int>, std::uint32_t code) {
  if (code != kControlCExit || !g_watching.load()) return;
  // Ctrl-C on a console we share reaches the child and our handler at about the same time; the
  // grace covers the system's way to our handler.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  for (;;) {
    if (termination_requested()) detail::wait_for_the_end();
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void exit_leaving_threads(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached: the call does not return for the calling process
}

}  // namespace platform
