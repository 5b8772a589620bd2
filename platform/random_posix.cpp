// random: the kernel's random source through getrandom.
#include <cerrno>
#include <cstring>

#include <sys/random.h>

#include "platform/random.hpp"

namespace platform {

// Asks getrandom for the bytes still lacking until all eight are there, since a call may return
// fewer, and only then copies them into the integer.
std::optional<std::uint64_t> secure_random_u64() {
  unsigned char bytes[sizeof(std::uint64_t)];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      // Interrupted by a signal before any byte came: ask again.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(n);
  }
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace platform
