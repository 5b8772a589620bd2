// children: ending, waiting for and reaping a child on POSIX.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/children.hpp"

namespace platform::children {

void terminate_now(ChildId id) { ::kill(static_cast<pid_t>(id), SIGKILL); }

Status wait_until_ended(ChildId id) {
  siginfo_t info = {};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOWAIT) == 0) return std::nullopt;
    // ECHILD: the shutdown step reaped it already.
    if (errno == ECHILD) return std::nullopt;
    if (errno != EINTR) return Error::from_os(errno, "waitid");
  }
}

Result<int> reap(ChildId id) {
  int status = 0;
  for (;;) {
    if (::waitpid(static_cast<pid_t>(id), &status, 0) == static_cast<pid_t>(id)) return status;
    if (errno != EINTR) return Error::from_os(errno, "waitpid");
  }
}

}  // namespace platform::children
