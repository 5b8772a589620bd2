/*
 * Tests the SipHash code in two steps. Both it and a separately written plain version are first
 * compared with published 2-4 results, which shows that the plain version can serve as a
 * reference. The two are then compared with each other for the 1-3 variant under a zero key, over
 * a range of message lengths.
 */
#include "harness/run/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/run/selection.hpp"

namespace {

// A second, deliberately plain SipHash: pads the whole message first, then walks whole words.
std::uint64_t plain_siphash(const std::string& message, std::uint64_t k0, std::uint64_t k1, int c, int d) {
  std::vector<unsigned char> padded(message.begin(), message.end());
  while (padded.size() % 8 != 7) padded.push_back(0);
  // The zeros stop one byte short of a word boundary to leave room for this length byte: 8 bytes
  // get seven zeros and 15 bytes get none, and both end up as 16.
  padded.push_back(static_cast<unsigned char>(message.size() % 256));

  std::array<std::uint64_t, 4> v = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                                    k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  auto rot = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v[0] += v[1]; v[1] = rot(v[1], 13); v[1] ^= v[0]; v[0] = rot(v[0], 32);
    v[2] += v[3]; v[3] = rot(v[3], 16); v[3] ^= v[2];
    v[0] += v[3]; v[3] = rot(v[3], 21); v[3] ^= v[0];
    v[2] += v[1]; v[1] = rot(v[1], 17); v[1] ^= v[2]; v[2] = rot(v[2], 32);
  };
  for (std::size_t at = 0; at < padded.size(); at += 8) {
    std::uint64_t m = 0;
    // Goes from the highest byte down, so the first byte of the word lands in the lowest bits: 01
    // 02 followed by zeros gives 0x0201.
    for (int b = 7; b >= 0; --b) m = (m << 8) | padded[at + static_cast<std::size_t>(b)];
    v[3] ^= m;
    for (int i = 0; i < c; ++i) round();
    v[0] ^= m;
  }
  v[2] ^= 0xff;
  for (int i = 0; i < d; ++i) round();
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::string counting_bytes(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Key 00 01 .. 0f as two little-endian words.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, MatchesPublishedSipHash24Vectors) {
  // The reference vectors of the algorithm's authors: key 00..0f, messages 00 01 .. (n-1).
  EXPECT_EQ(harness::siphash(counting_bytes(0), kK0, kK1, 2, 4), 0x726fdb47dd0e0e31ULL);
  // Fifteen bytes make one whole word and a tail of seven, the longest tail there is.
  EXPECT_EQ(harness::siphash(counting_bytes(15), kK0, kK1, 2, 4), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(plain_siphash(counting_bytes(0), kK0, kK1, 2, 4), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(plain_siphash(counting_bytes(15), kK0, kK1, 2, 4), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, ZeroKeyOneThreeAgreesWithPlainImplementationAtEveryTailLength) {
  // Lengths 0 to 40 reach each tail length from 0 to 7 with several counts of whole words before
  // it.
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string message = counting_bytes(n);
    // Byte 1 becomes 0xa5, for example; a load that sign-extended such bytes would give a
    // different hash.
    for (char& ch : message) ch = static_cast<char>(ch * 37 + 0x80);  // high bytes too
    EXPECT_EQ(harness::siphash13_zero_key(message), plain_siphash(message, 0, 0, 1, 3)) << "length " << n;
  }
}

}  // namespace
