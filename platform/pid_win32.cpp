// pid: process ids on Windows.
#include "platform/pid.hpp"
#include "platform/win32.hpp"

namespace platform {

std::uint64_t current_process_id() { return ::GetCurrentProcessId(); }

std::optional<std::uint64_t> parent_process_id() { return std::nullopt; }

bool process_running(std::uint64_t id) {
  win32::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
  // No handle: no such process (or one we may not see, which is not ours).
  if (!process.valid()) return false;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

Status send_signal(std::uint64_t, int) {
  return Error::custom(ErrorKind::unsupported, "Windows has no signals", "send_signal");
}

Status ignore_console_interrupts(bool ignore) {
  if (!::SetConsoleCtrlHandler(nullptr, ignore ? TRUE : FALSE)) return win32::last_error("SetConsoleCtrlHandler");
  return std::nullopt;
}

Status interrupt_console() {
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return win32::last_error("GenerateConsoleCtrlEvent");
  return std::nullopt;
}

}  // namespace platform
