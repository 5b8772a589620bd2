// file: a file descriptor opened for writing.
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file.hpp"
#include "platform/posix.hpp"

namespace platform {

namespace {

// O_CLOEXEC is set by the open itself, so a program started meanwhile by another thread cannot
// inherit the descriptor. Mode 0666 matters only with O_CREAT and is narrowed by the umask. A
// signal can interrupt an open that waits, hence the retry.
Result<int> open_fd(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_os(errno, "open \"" + path + "\"");
  return fd;
}

}  // namespace

Result<File> File::create(const std::string& path) {
  auto fd = open_fd(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return fd.error();
  File file;
  file.handle_ = fd.value();
  return file;
}

Result<File> File::create_new(const std::string& path) {
  auto fd = open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (!fd) return fd.error();
  File file;
  file.handle_ = fd.value();
  return file;
}

Result<File> File::open_existing(const std::string& path) {
  // Without O_CREAT a missing path fails as not_found; O_NOCTTY keeps a terminal opened here from
  // becoming the controlling one.
  auto fd = open_fd(path, O_WRONLY | O_NOCTTY);
  if (!fd) return fd.error();
  File file;
  file.handle_ = fd.value();
  return file;
}

Status File::write_all(std::string_view bytes) {
  if (handle_ < 0) return Error::custom(ErrorKind::invalid_input, "file is not open", "write");
  const int fd = static_cast<int>(handle_);
  // A write may take only part: of 10 bytes it may accept 4, and the next round offers the other
  // 6.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // EINTR means nothing was written yet, so repeating the call duplicates no bytes.
      if (errno == EINTR) continue;
      return Error::from_os(errno, "write");
    }
    // Without this check a write that takes nothing would loop forever.
    if (n == 0) return Error::custom(ErrorKind::other, "failed to write whole buffer", "write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// The member becomes -1 before the close, so a second call cannot close a number the OS has since
// reused.
void File::reset() { posix::Fd(static_cast<int>(std::exchange(handle_, -1))).reset(); }

}  // namespace platform
