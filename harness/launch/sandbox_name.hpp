#pragma once
// How a sandbox home gets its name: a per-thread generator of random names, and the creation of a
// directory under a name no one else holds. Used by sandbox.cpp; not part of the installed package.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

}  // namespace harness
