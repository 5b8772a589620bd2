#pragma once
// The operating system's secure random source.

#include <cstdint>
#include <optional>

namespace platform {

// 64 random bits from the OS (getrandom / ProcessPrng); nothing when the source fails.
std::optional<std::uint64_t> secure_random_u64();

}  // namespace platform
