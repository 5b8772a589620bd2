// pid: process ids on POSIX.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pid.hpp"

namespace platform {

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::optional<std::uint64_t> parent_process_id() { return static_cast<std::uint64_t>(::getppid()); }

bool process_running(std::uint64_t id) {
  // EPERM: it exists, it is only someone else's.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

Status send_signal(std::uint64_t id, int signal) {
  if (::kill(static_cast<pid_t>(id), signal) != 0) return Error::from_os(errno, "kill");
  return std::nullopt;
}

Status ignore_console_interrupts(bool) {
  return Error::custom(ErrorKind::unsupported, "POSIX consoles send signals", "ignore_console_interrupts");
}

Status interrupt_console() {
  return Error::custom(ErrorKind::unsupported, "POSIX consoles send signals", "interrupt_console");
}

}  // namespace platform
