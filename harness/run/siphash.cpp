#include "harness/run/siphash.hpp"

#include "harness/run/selection.hpp"

namespace harness {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void compress(std::uint64_t m, int c_rounds) {
    v3 ^= m;
    for (int i = 0; i < c_rounds; ++i) round();
    v0 ^= m;
  }
};

// Byte-wise so that the result does not depend on the host's byte order or alignment.
std::uint64_t load_le(const unsigned char* p, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return word;
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  const std::size_t whole = size - size % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(data + i, 8), c_rounds);
  // The last word carries the remaining bytes and the input length modulo 256 in its top byte.
  const std::uint64_t last = load_le(data + whole, size - whole) | (static_cast<std::uint64_t>(size & 0xff) << 56);
  s.compress(last, c_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13_zero_key(std::string_view bytes) { return siphash(bytes, 0, 0, 1, 3); }

}  // namespace harness
