// self: the running program: its path from /proc, its arguments as the C runtime handed them over.
#include <cerrno>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "platform/self.hpp"

namespace platform {
namespace {

// The arguments the process started with, copied before any code of the program could change argv;
// never freed, since they are read until the process ends. Null where the C runtime does not hand
// them to start-up functions.
const std::vector<std::string>* started_with = nullptr;

void take_args(int argc, char** argv, char** /*envp*/) {
  if (argc <= 0 || argv == nullptr) return;
  try {
    auto args = std::make_unique<std::vector<std::string>>();
    args->reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) args->emplace_back(argv[i]);
    started_with = args.release();
  } catch (const std::bad_alloc&) {
    // Left to /proc/self/cmdline.
  }
}

#if defined(__GLIBC__)
// glibc calls the functions of .init_array with main's (argc, argv, envp). Taking the arguments there
// keeps the command line whole where /proc is not mounted (a minimal container, a build sandbox),
// where reading it would silently give no arguments at all, and spares a file read at every start.
[[gnu::used, gnu::section(".init_array")]] void (*take_args_at_start)(int, char**, char**) = &take_args;
#endif

// The arguments from /proc/self/cmdline; none when it cannot be read.
std::vector<std::string> args_from_proc() {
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

}  // namespace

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
  if (started_with != nullptr) return *started_with;
  return args_from_proc();
}

}  // namespace platform
