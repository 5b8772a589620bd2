/*
 * Pins the exact text that failure messages show, from single quoted strings to whole diffs. The
 * diff expectations contain quoted lines, so a change in quoting breaks both groups of tests.
 */
#include "harness/core/show.hpp"

#include <gtest/gtest.h>

#include <string>

namespace harness {
namespace {

TEST(QuoteText, MakesLineEndsControlsAndBadBytesVisible) {
  EXPECT_EQ(quote_for_message(""), "\"\"");
  EXPECT_EQ(quote_for_message("a b \n"), "\"a b \\n\"");
  EXPECT_EQ(quote_for_message("\r\n\t\"\\"), "\"\\r\\n\\t\\\"\\\\\"");
  // The explicit length of 5 keeps the trailing zero byte, which a plain literal conversion would
  // drop.
  EXPECT_EQ(quote_for_message(std::string("\x1b[0m\0", 5)), "\"\\x1b[0m\\x00\"");
  EXPECT_EQ(quote_for_message("caf\xC3\xA9"), "\"caf\xC3\xA9\"");   // UTF-8 stays
  EXPECT_EQ(quote_for_message("\xC3(\xFF"), "\"\\xc3(\\xff\"");     // bytes that are not UTF-8 do not
}

TEST(QuoteText, CutsAtTheLimitWithoutSplittingACharacter) {
  EXPECT_EQ(quote_for_message("abcdef", 4), "\"abcd\"... (2 more bytes left out)");
  // The limit of 4 falls inside the two-byte character, so it is kept whole: 5 bytes are shown and
  // 1 is left out. The literal is split because "f" would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(quote_for_message("abc\xC3\xA9" "f", 4), "\"abc\xC3\xA9\"... (1 more bytes left out)");
  EXPECT_EQ(quote_for_message("abcd", 4), "\"abcd\"");
}

TEST(LineDiff, MarksRemovedAndAddedLinesAroundTheCommonOnes) {
  EXPECT_EQ(line_diff("a\nb\n", "a\nb\n"), "");
  EXPECT_EQ(line_diff("a\nb\nc\n", "a\nc\nd\n"),
            "  \"a\\n\"\n"
            "- \"b\\n\"\n"
            "  \"c\\n\"\n"
            "+ \"d\\n\"\n");
  // A missing last line feed is a difference of its own line.
  EXPECT_EQ(line_diff("x\ny\n", "x\ny"), "  \"x\\n\"\n- \"y\\n\"\n+ \"y\"\n");
  EXPECT_EQ(line_diff("", "new\n"), "+ \"new\\n\"\n");
}

TEST(LineDiff, ShortensLongEqualRunsAndCutsLongDiffs) {
  std::string before;
  for (int k = 0; k < 20; ++k) before += "line " + std::to_string(k) + "\n";
  std::string after = before;
  after.replace(after.find("line 10\n"), 8, "LINE 10\n");
  EXPECT_EQ(line_diff(before, after),
            "  ... 8 equal lines\n"
            "  \"line 8\\n\"\n"
            "  \"line 9\\n\"\n"
            "- \"line 10\\n\"\n"
            "+ \"LINE 10\\n\"\n"
            "  \"line 11\\n\"\n"
            "  \"line 12\\n\"\n"
            "  ... 7 equal lines\n");
  // All 20 lines are removed and 3 are shown, so the note counts 17, each of them changed.
  const std::string cut = line_diff(before, "", 3);
  EXPECT_EQ(cut,
            "- \"line 0\\n\"\n"
            "- \"line 1\\n\"\n"
            "- \"line 2\\n\"\n"
            "  ... (17 more diff lines left out, 17 of them changed)\n");
}

TEST(Indented, PrefixesEachLine) {
  EXPECT_EQ(indented("a\nb\n", "  "), "  a\n  b");
  EXPECT_EQ(indented("", "  "), "");
  EXPECT_TRUE(has_several_lines("a\nb"));
  EXPECT_FALSE(has_several_lines("a\n"));
  EXPECT_FALSE(has_several_lines("a"));
}

}  // namespace
}  // namespace harness
