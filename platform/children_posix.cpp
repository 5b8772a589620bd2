// children: ending, waiting for and reaping a child and its process group on POSIX.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/children.hpp"

namespace platform::children {

// The group's id is the child's pid, which stays taken while the child is unreaped (and, after that,
// while any member of the group lives), so the signal reaches the tree and no one else.
void terminate_tree(const Child& child) { ::kill(-static_cast<pid_t>(child.tree), SIGKILL); }

Result<bool> wait_until_ended(ChildId id, std::optional<std::chrono::steady_clock::time_point> deadline) {
  using namespace std::chrono;
  // No call waits for a child with a time limit, so a limited wait looks now and then, more rarely as
  // time goes on: it comes into play only for a child that lives on after closing its output.
  auto pause = microseconds(200);
  for (;;) {
    siginfo_t info = {};
    const int flags = WEXITED | WNOWAIT | (deadline ? WNOHANG : 0);
    if (::waitid(P_PID, static_cast<id_t>(id), &info, flags) == 0) {
      if (!deadline || info.si_pid != 0) return true;
      const auto now = steady_clock::now();
      if (now >= *deadline) return false;
      std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, *deadline - now));
      pause = std::min<microseconds>(pause * 2, milliseconds(20));
      continue;
    }
    // ECHILD: the shutdown step reaped it already.
    if (errno == ECHILD) return true;
    if (errno != EINTR) return Error::from_os(errno, "waitid");
  }
}

Result<int> reap(const Child& child) {
  int status = 0;
  for (;;) {
    if (::waitpid(static_cast<pid_t>(child.id), &status, 0) == static_cast<pid_t>(child.id)) return status;
    if (errno != EINTR) return Error::from_os(errno, "waitpid");
  }
}

}  // namespace platform::children
