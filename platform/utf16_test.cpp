// Tests of the UTF-8 / UTF-16 conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf16.hpp"

namespace platform {
namespace {

TEST(Utf16, ValidTextRoundTrips) {
  const std::string samples[] = {
      "",
      "C:\\Users\\x\\AppData\\Local\\Temp\\.tmpAb3dE9",
      "ünï côdé",
      "\xE2\x82\xAC",                  // U+20AC, three bytes
      "\xF0\x9F\x98\x80 smile",        // U+1F600, a surrogate pair
      "\xF4\x8F\xBF\xBF",              // U+10FFFF, the last code point
      std::string("nul\0inside", 10),
  };
  for (const std::string& s : samples) {
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(s)), s);
  }
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(utf8_to_utf16("a\xC3\xA9"), (std::u16string{u'a', 0xE9}));
}

TEST(Utf16, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong lead is never valid
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", u"\uFFFD"},                  // truncated at the end: one replacement
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x98", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.in;
  }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace platform
