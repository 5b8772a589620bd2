#pragma once
// SipHash with chosen round counts and key; the shuffle uses the 1-3 variant with a zero key.

#include <cstdint>
#include <string_view>

namespace harness {

// SipHash-c-d of `bytes` under the 128-bit key (k0, k1), each half read as a little-endian word.
// Total: any input, any round counts.
std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds);

}  // namespace harness
