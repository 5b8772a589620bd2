// spawn: what the POSIX launchers share: the child's environment and the program's path.
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process_os.hpp"
#include "platform/shutdown.hpp"
#include "platform/spawn_posix.hpp"

// Prepares what posix_spawn needs: environment strings, null-terminated pointer arrays, the file
// to start and the signal attributes. The functions keep no state between calls; the caller owns
// what they return and passes it on. The strings must be final before pointers are taken to them,
// and the path search reads the child's environment rather than ours.
extern char** environ;

namespace platform::process_os {

std::vector<std::string> inherited_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

// The pointers lead into the strings themselves, so `texts` must outlive them and stay unchanged:
// growing the vector can move even the characters of short strings.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

Result<std::string> program_path(const LaunchSpec& spec, const std::vector<std::string>& child_env,
                                 const std::string& context) {
  if (spec.program.empty() || spec.program.find('/') != std::string::npos) return spec.program;
  std::optional<std::string_view> path = path_value(child_env);
  std::string default_path;
  if (!path) {
    // The size counts the terminating NUL: "/bin:/usr/bin" gives 14, and 13 characters remain
    // after pop_back.
    default_path.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!default_path.empty()) {
      (void)::confstr(_CS_PATH, default_path.data(), default_path.size());
      default_path.pop_back();  // its terminating NUL
    }
    path = default_path;
  }
  int failure = ENOENT;
  for (const std::string& candidate : program_candidates(spec.program, *path, ':')) {
    // With working directory "/w", the candidate "bin/tool" is checked as "/w/bin/tool" but
    // returned as "bin/tool".
    const std::string seen = candidate.front() != '/' && spec.working_directory
                                 ? *spec.working_directory + "/" + candidate
                                 : candidate;
    struct stat info;
    if (::stat(seen.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::access(seen.c_str(), X_OK) != 0) {
      // Remembered across later candidates, so a missing file further on does not turn it back
      // into ENOENT.
      failure = EACCES;
      continue;
    }
    // Relative, it is spawned as it is: the child resolves it after changing its directory.
    return candidate;
  }
  return Error::from_os(failure, context);
}

Status init_spawn_attributes(SpawnSetup& setup, short flags, const std::string& context) {
  int rc = ::posix_spawnattr_init(&setup.attr);
  if (rc != 0) return Error::from_os(rc, context);
  // Set before the calls that can still fail, so that the destructor frees the attributes then
  // too.
  setup.has_attr = true;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (int signal : watched_signals()) sigdelset(&mask, signal);
  // These calls return the error number instead of setting errno; the first failure ends the chain
  // with its number in `rc`.
  if ((rc = ::posix_spawnattr_setsigdefault(&setup.attr, &defaults)) != 0 ||
      (rc = ::posix_spawnattr_setsigmask(&setup.attr, &mask)) != 0 ||
      ((flags & POSIX_SPAWN_SETPGROUP) != 0 && (rc = ::posix_spawnattr_setpgroup(&setup.attr, 0)) != 0) ||
      (rc = ::posix_spawnattr_setflags(&setup.attr,
                                       static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | flags))) != 0) {
    return Error::from_os(rc, context);
  }
  return std::nullopt;
}

}  // namespace platform::process_os
