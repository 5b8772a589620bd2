#include "harness/text/utf8.hpp"

#include <gtest/gtest.h>

namespace {

const std::string R = "\xEF\xBF\xBD";

struct Case {
  std::string in;
  std::string out;
};

TEST(DecodeLossy, ReplacesEachMaximalSubpart) {
  const Case cases[] = {
      {"", ""},
      {"plain text\r\n", "plain text\r\n"},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      // A truncated 3-byte sequence is one maximal subpart.
      {"\xE2\x82" "x", R + "x"},
      // Overlong lead bytes and bytes that can never start a sequence: one replacement each.
      {"\xC0\xAF", R + R},
      {"\xF5\x80", R + R},
      // Surrogate: ED may only be followed by 80-9F, so A0 is not part of the subpart.
      {"\xED\xA0\x80", R + R + R},
      // E0 needs A0-BF next; 80 breaks it.
      {"\xE0\x80\x80", R + R + R},
      // Above U+10FFFF.
      {"\xF4\x90\x80\x80", R + R + R + R},
      // Truncated 4-byte sequence at the end.
      {"\xF0\x9F\x98", R},
      {"\xF1\x80\x80\xE1\x80\xC2", R + R + R},
      // Lone continuation bytes.
      {"\x80\xBF", R + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness::decode_lossy(c.in), c.out) << "input bytes: " << testing::PrintToString(c.in);
    EXPECT_EQ(harness::is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
