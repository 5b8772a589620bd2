#pragma once
// The sandbox home: a private temporary directory per case, named at random and removed with its owner.

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace harness {

// wyrand: a small, fast, non-cryptographic generator, used only to draw directory names.
class Wyrand {
 public:
  explicit Wyrand(std::uint64_t seed) : state_(seed) {}

  // The next 64 random bits.
  std::uint64_t next();
  // A value drawn uniformly from [0, bound); `bound` must be non-zero.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// The high and low 64 bits of the 128-bit product a * b, without a 128-bit type.
void multiply_wide(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low);

// The calling thread's generator, seeded once from the secure source (falling back to the clock mixed
// with the thread's identity when that source fails).
Wyrand& thread_generator();

// ".tmp" and six characters drawn uniformly from A-Z, a-z, 0-9.
std::string sandbox_name(Wyrand& generator);

// How many names are tried before giving up.
inline constexpr std::uint32_t kMaxSandboxAttempts = 65536;

// Creates one directory level; an existing path fails with kind already_exists.
using CreateDirFn = std::function<platform::Status(const std::string& path)>;
// 64 bits from the secure source, or nothing when it fails.
using SecureSourceFn = std::function<std::optional<std::uint64_t>()>;

// Creates `base`/<name> with a fresh name per attempt until `create` succeeds. A collision
// (already_exists) draws another name; before the fourth attempt `generator` is reseeded from
// `reseed` (left as it is when that fails). Fails with kind already_exists and "too many temporary
// files exist" naming `base` after kMaxSandboxAttempts collisions; any other error ends at once and
// names the path being created. Returns the created path.
platform::Result<std::string> create_unique_dir(const std::string& base, Wyrand generator,
                                                const CreateDirFn& create, const SecureSourceFn& reseed);

// Owns a sandbox home; releasing it removes the whole tree, ignoring errors. Move-only.
class SandboxHome {
 public:
  // Creates a new sandbox home directly inside `base` (private to the user on POSIX). The home is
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
  explicit SandboxHome(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The first step of every case: a new sandbox home, or an operation failure raised at `where`.
SandboxHome create_sandbox_home(std::source_location where = std::source_location::current());

}  // namespace harness
