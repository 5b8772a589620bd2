// pid: process ids on POSIX.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/pid.hpp"

namespace platform {

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::optional<std::uint64_t> parent_process_id() { return static_cast<std::uint64_t>(::getppid()); }

bool process_running(std::uint64_t id) {
  // EPERM: it exists, it is only someone else's.
  if (::kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM) return false;
  // An ended process its parent has not reaped yet (an orphan waits for the system's first process,
  // which may be slow to reap it, or never do so in a container) is a zombie: state Z in /proc.
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return true;
  const char state = line[name_end + 2];
  return state != 'Z' && state != 'X';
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
