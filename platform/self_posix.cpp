// self: the running program, read from /proc.
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/self.hpp"

namespace platform {

Result<std::string> current_exe() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Error::from_os(errno, "readlink \"/proc/self/exe\"");
    // readlink truncates silently; a full buffer may mean a longer path.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> process_args() {
  std::vector<std::string> args;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  // /proc files report size 0, so read until end of file.
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return args;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Each argument ends with a NUL, so an empty argument shows as a lone NUL.
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace platform
