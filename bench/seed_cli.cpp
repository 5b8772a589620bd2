// The CLI of the launch benchmark, small and linked statically (no C++ runtime to load), so that
// timing a suite against it measures the suite: it reads `$HOME/seed.txt` and then its standard
// input, writes both, in that order, to standard output, and one line to standard error:
//
//   seed_cli: N bytes           N: the bytes written to standard output; exit 0
//   seed_cli: no seed           the file cannot be read, or the two hold more than 64 KiB; exit 2
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

char g_out[65536];

// Reads what is left of `fd` into g_out from `used` on; the new total, or -1 on an error or no room.
long drain(int fd, long used) {
  for (;;) {
    if (used == static_cast<long>(sizeof g_out)) return -1;
    const ssize_t n = read(fd, g_out + used, sizeof g_out - static_cast<std::size_t>(used));
    if (n == 0) return used;
    if (n < 0) return -1;
    used += n;
  }
}

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  const char* home = std::getenv("HOME");
  char path[4096];
  long used = -1;
  if (home != nullptr && std::strlen(home) + sizeof "/seed.txt" <= sizeof path) {
    std::strcpy(path, home);
    std::strcat(path, "/seed.txt");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      used = drain(fd, 0);
      close(fd);
    }
  }
  if (used >= 0) used = drain(0, used);
  if (used < 0) {
    static const char kNoSeed[] = "seed_cli: no seed\n";
    (void)write_all(2, kNoSeed, sizeof kNoSeed - 1);
    return 2;
  }
  // "seed_cli: N bytes\n", N in decimal.
  char line[64] = "seed_cli: ";
  char digits[24];
  int count = 0;
  for (unsigned long n = static_cast<unsigned long>(used); count == 0 || n > 0; n /= 10) {
    digits[count++] = static_cast<char>('0' + n % 10);
  }
  std::size_t at = std::strlen(line);
  while (count > 0) line[at++] = digits[--count];
  std::strcpy(line + at, " bytes\n");
  const bool written = write_all(1, g_out, static_cast<std::size_t>(used));
  return write_all(2, line, std::strlen(line)) && written ? 0 : 1;
}
