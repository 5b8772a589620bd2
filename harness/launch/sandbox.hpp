#pragma once
// The sandbox home: a private temporary directory per case, named at random and removed with its owner.

#include <source_location>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace harness {

// Owns a sandbox home; releasing it removes the whole tree, ignoring errors. Move-only.
//
// With TEST_KEEP_HOMES set (to anything but "0"), a home whose owner goes while a failure unwinds
// the case (a failed check, an exception; not a harness::skip) is kept for a look by hand: it leaves the registry, a note
// with its path joins the case's output, and with TEST_UNDECLARED_OUTPUTS_DIR set (Bazel) it is moved
// there first, so the runner keeps it with the test's outputs.
class SandboxHome {
 public:
  // Creates a new sandbox home directly inside `base` (private to the user on POSIX), under the
  // canonical spelling of `base` (platform::canonical_path), so that its path is the one a program
  // that asks the system for its working directory is told, and is absolute. The home is
  // registered, so the process's shutdown removes it if its owner has not; once shutdown has begun,
  // creation fails with kind `interrupted`.
  static platform::Result<SandboxHome> create_in(const std::string& base);
  // Creates a new sandbox home in the platform's temporary directory.
  static platform::Result<SandboxHome> create();

  SandboxHome(SandboxHome&& other) noexcept;
  SandboxHome& operator=(SandboxHome&& other) noexcept;
  SandboxHome(const SandboxHome&) = delete;
  SandboxHome& operator=(const SandboxHome&) = delete;
  ~SandboxHome();

  // The absolute path of the home; empty once released.
  const std::string& path() const { return path_; }
  // Removes the tree now; safe to call twice.
  void reset() noexcept;

  // The path of `relative` inside the home: '/'-separated names, none of them empty, "." or ".." and
  // none holding '\\' or ':' (which mean something else on Windows), joined with the platform's
  // separator. Any other path raises a failure at `where`.
  std::string file(std::string_view relative, std::source_location where = std::source_location::current()) const;
  // Writes `bytes` to the file `relative` inside the home (created or truncated), creating its missing
  // parent directories one level at a time (so a removed home is never recreated). Raises a failure at
  // `where` naming the path when that cannot be done.
  void write(std::string_view relative, std::string_view bytes,
             std::source_location where = std::source_location::current()) const;
  // The bytes of the file `relative` inside the home; a failure at `where` naming the path when it
  // cannot be read.
  std::string read(std::string_view relative, std::source_location where = std::source_location::current()) const;

 private:
  explicit SandboxHome(std::string path);
  // Leaves the home where a look by hand finds it, and says where (see above).
  void keep() noexcept;
  std::string path_;
  // The exceptions in flight and the skips alive when the home was made: more exceptions when it
  // goes, beyond the further skips, mean a failure unwinds (a skip is no failure).
  int unwinding_ = 0;
  int skips_ = 0;
};

// The first step of every case: a new sandbox home, or an operation failure raised at `where`.
SandboxHome create_sandbox_home(std::source_location where = std::source_location::current());

}  // namespace harness
