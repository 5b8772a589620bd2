/*
 * Compares the escaped output with exact literals, from empty text through control bytes to
 * invalid UTF-8, then checks that quoting adds just the outer pair.
 */
#include "tav/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tav {
namespace {

TEST(JsonEscape, EscapesQuotesBackslashesAndControlCharactersOnly) {
  // The fields are std::string so that a row can hold a NUL byte: built with an explicit length it
  // survives, where a plain "\0" literal would become empty text.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"stdin reminder body", "stdin reminder body"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\x\\y", "C:\\\\x\\\\y"},
      {"a\nb\r\n\t\b\f", "a\\nb\\r\\n\\t\\b\\f"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x1f", "\\u0001\\u001f"},
      {"\x1b[31m", "\\u001b[31m"},
      {" ~\x7f", " ~\x7f"},
      {"/", "/"},
      {"caf\xc3\xa9 \xf0\x9f\x94\x94", "caf\xc3\xa9 \xf0\x9f\x94\x94"},
      {"\xff\xfe", "\xff\xfe"},  // not UTF-8, kept byte for byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(json_escape(c.in), c.out);
  }
}

TEST(JsonQuoted, WrapsTheEscapedText) {
  EXPECT_EQ(json_quoted("a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(json_quoted(""), "\"\"");
}

}  // namespace
}  // namespace tav
