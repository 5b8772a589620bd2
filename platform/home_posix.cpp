// home: the user's home directory from HOME or the password database.
#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/home.hpp"

namespace platform {

std::optional<std::string> user_profile_dir() {
  if (auto home = get_env("HOME")) return home;

  // sysconf may not know a limit (-1); the buffer then grows until the entry fits.
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::string(found->pw_dir);
  }
}

}  // namespace platform
