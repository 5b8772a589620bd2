// stdio: unbuffered writes to file descriptors 1 and 2.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/stdio.hpp"

namespace platform {
namespace {

int fd_of(StdStream stream) { return stream == StdStream::out ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

Status write_std(StdStream stream, std::string_view bytes) {
  const int fd = fd_of(stream);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_os(errno, stream == StdStream::out ? "write stdout" : "write stderr");
    }
    if (n == 0) {
      return Error::custom(ErrorKind::other, "failed to write whole buffer",
                           stream == StdStream::out ? "write stdout" : "write stderr");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

bool is_terminal(StdStream stream) { return ::isatty(fd_of(stream)) == 1; }

void guard_closed_std_streams() {
  // POSIX hands out the lowest free descriptor, so with 1 closed the next open() would become the
  // program's standard output. /dev/null opened read-only keeps the slot: reads see end of file, and
  // writes fail with EBADF as they would on the closed descriptor.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened < 0) continue;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void ignore_broken_pipe_signal() {
  // A local static rather than std::call_once, whose pthread_once wakes waiters with a system call
  // even when there are none.
  static const bool ignored = [] {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGPIPE, &action, nullptr) == 0;
  }();
  (void)ignored;
}

}  // namespace platform
