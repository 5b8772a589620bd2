/*
 * Runs the output checks on LaunchOutput values built by hand, so no program is launched and each
 * byte, exit code and signal is chosen by the test. Each check runs in a lambda given to
 * failure_of, which returns the text of the failure, or "(passed)" when the check returns. Some
 * tests compare the whole message, which fixes its layout; others look for a fragment where the
 * rest is long or varies by platform. A change to the wording, the cut length or the neighbourhood
 * size in the checks has to be matched here.
 */
#include "harness/launch/check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "harness/core/panic.hpp"
#include "harness/core/test_support.hpp"

namespace harness {
namespace {

// The command is fixed to "sort -n", which the expected messages repeat. A status left out reads
// as "exit code 0". The braces fill the fields by position, so this follows the order in
// LaunchOutput.
LaunchOutput finished(std::string out, std::string err, ExitStatus status = {}) {
  return LaunchOutput{status, std::move(out), std::move(err), "sort -n", std::nullopt, std::nullopt};
}

using fixtures::failure_of;

TEST(DescribeExit, SaysExitCodeOrTheSignalThatKilled) {
  EXPECT_EQ(describe_exit({0, std::nullopt}), "exit code 0");
  // The largest signed 32-bit value is still shown in decimal alone; the two codes below, with the
  // top bit set, gain the hexadecimal form.
  EXPECT_EQ(describe_exit({2147483647u, std::nullopt}), "exit code 2147483647");
  EXPECT_EQ(describe_exit({0xC0000005u, std::nullopt}), "exit code 3221225477 (0xC0000005)");
  EXPECT_EQ(describe_exit({4294967295u, std::nullopt}), "exit code 4294967295 (0xFFFFFFFF)");
#ifndef _WIN32  // Windows has no signal names
  EXPECT_EQ(describe_exit({0, 9}), "killed by signal 9 (SIGKILL)");
#endif
  // A number without a known name is shown bare, with no empty parentheses.
  EXPECT_EQ(describe_exit({0, 200}), "killed by signal 200");
}

TEST(ExpectEq, PassesOnTheExactBytesOnly) {
  const LaunchOutput output = finished("9\n10\n", "warn \r\n");
  EXPECT_EQ(failure_of([&] { expect_stdout_eq(output, "9\n10\n"); }), "(passed)");
  EXPECT_EQ(failure_of([&] { expect_stderr_eq(output, "warn \r\n"); }), "(passed)");
  // Nothing is trimmed: a missing final line feed fails here, and a missing space and carriage
  // return fail on the next line.
  EXPECT_NE(failure_of([&] { expect_stdout_eq(output, "9\n10"); }), "(passed)");
  EXPECT_NE(failure_of([&] { expect_stderr_eq(output, "warn\n"); }), "(passed)");
}

TEST(ExpectEq, ShowsBothTextsQuotedAndTheirLineDiff) {
  const LaunchOutput output = finished("10\n9\n", "sort: note \n", ExitStatus{2, std::nullopt});
  // The diff keeps the shared line "10\n" in place, so "9\n" appears once as removed and once as
  // added. The checked stream is already shown as actual, so only the other one follows.
  EXPECT_EQ(failure_of([&] { expect_stdout_eq(output, "9\n10\n"); }),
            "standard output is not the expected text\n"
            "  command: sort -n\n"
            "  status: exit code 2\n"
            "  expected: \"9\\n10\\n\"\n"
            "  actual:   \"10\\n9\\n\"\n"
            "  diff (- expected, + actual):\n"
            "    - \"9\\n\"\n"
            "      \"10\\n\"\n"
            "    + \"9\\n\"\n"
            "  stderr: \"sort: note \\n\"");
  // One line each: no diff, and the trailing space is plain to see.
  EXPECT_EQ(failure_of([&] { expect_stderr_eq(output, "sort: note\n"); }),
            "standard error is not the expected text\n"
            "  command: sort -n\n"
            "  status: exit code 2\n"
            "  expected: \"sort: note\\n\"\n"
            "  actual:   \"sort: note \\n\"\n"
            "  stdout: \"10\\n9\\n\"");
}

TEST(ExpectEq, CutsAVeryLongOutputAndSaysHowMuchWasLeftOut) {
  const LaunchOutput output = finished(std::string(1'000'000, 'x'), "");
  const std::string message = failure_of([&] { expect_stdout_eq(output, "short"); });
  EXPECT_LT(message.size(), 10'000u);
  // 1,000,000 - 997,952 = 2,048 bytes of the text stay in the message.
  EXPECT_NE(message.find("... (997952 more bytes left out)"), std::string::npos) << message.substr(0, 300);
}

// Two long texts that part far in would show the same cut start twice: the message names where they
// first differ and shows each text there.
TEST(ExpectEq, ALongTextNamesWhereItFirstDiffers) {
  struct Row {
    std::string expected;
    std::string actual;
    std::string place;
  };
  const std::string mb(1'000'000, 'x');
  // The quoted part runs from 40 bytes before the difference to 40 bytes from it, the differing
  // byte included, hence 40 x, the letter and 39 x. In the second row the line feed, its preceding
  // letter and the two-byte character make 4 bytes, so the difference is at 4 + 3000 = 3004, while
  // the column counts 1 + 3000 characters before it and gives 3002.
  const Row rows[] = {
      {mb + "A" + mb, mb + "B" + mb,
       "  first difference at byte 1000000 (line 1, column 1000001):\n"
       "    expected: ...\"" + std::string(40, 'x') + "A" + std::string(39, 'x') + "\"...\n"
       "    actual:   ...\"" + std::string(40, 'x') + "B" + std::string(39, 'x') + "\"..."},
      // Line and column count from the last line feed, the column in characters (e-acute is one).
      {"a\n\xC3\xA9" + std::string(3000, 'y') + "1", "a\n\xC3\xA9" + std::string(3000, 'y') + "2",
       "  first difference at byte 3004 (line 2, column 3002):\n"
       "    expected: ...\"" + std::string(40, 'y') + "1\"\n"
       "    actual:   ...\"" + std::string(40, 'y') + "2\""},
      // One text the start of the other: they part where the shorter ends.
      {std::string(3000, 'z'), std::string(3000, 'z') + "\n",
       "  first difference at byte 3000 (line 1, column 3001):\n"
       "    expected: ...\"" + std::string(40, 'z') + "\"\n"
       "    actual:   ...\"" + std::string(40, 'z') + "\\n\""},
  };
  for (const Row& row : rows) {
    const std::string message = failure_of([&] { expect_stdout_eq(finished(row.actual, ""), row.expected); });
    // The added line feed pins the end of the place, so "..." after a text that is shown to its
    // end would fail.
    EXPECT_NE(message.find(row.place + "\n"), std::string::npos) << row.place.substr(0, 80);
  }
  // Short texts show whole: no place is named.
  EXPECT_EQ(failure_of([&] { expect_stdout_eq(finished("b", ""), "a"); }).find("first difference"), std::string::npos);
}

TEST(ExpectNotContains, FailsShowingWhereTheTextIs) {
  const LaunchOutput output = finished("ok\nok\nerror: disk full\n", "");
  EXPECT_EQ(failure_of([&] { expect_stdout_not_contains(output, "warning"); }), "(passed)");
  EXPECT_EQ(failure_of([&] { expect_stderr_not_contains(output, "error"); }), "(passed)");
  EXPECT_EQ(failure_of([&] { expect_stdout_not_contains(output, "error"); }),
            "standard output holds \"error\", which it should not\n"
            "  command: sort -n\n"
            "  status: exit code 0\n"
            "  at byte 6 (line 3): \"ok\\nok\\nerror: disk full\\n\"\n"
            "  stdout: \"ok\\nok\\nerror: disk full\\n\"\n"
            "  stderr: \"\"");
}

TEST(ExpectMatches, FindsThePatternAnywhereOrSaysItWasNotFound) {
  const LaunchOutput output = finished("version 1.25.3\n", "", ExitStatus{0, 9});
  EXPECT_EQ(failure_of([&] { expect_stdout_matches(output, "^version \\d+\\.\\d+"); }), "(passed)");
  // An empty output has no character for the dot to match.
  EXPECT_EQ(failure_of([&] { expect_stderr_not_matches(output, "."); }), "(passed)");
  const std::string missing = failure_of([&] { expect_stdout_matches(output, "^v\\d"); });
  // The comparison stops before the status line, since the wording for signal 9 differs on
  // Windows.
  EXPECT_EQ(missing.substr(0, missing.find("\n  status")), "no match for /^v\\d/ on standard output\n  command: sort -n");
  EXPECT_NE(missing.find("\n  stdout: \"version 1.25.3\\n\""), std::string::npos);
  const std::string present = failure_of([&] { expect_stdout_not_matches(output, "\\d+\\.\\d+"); });
  EXPECT_NE(present.find("standard output matches /\\d+\\.\\d+/, which it should not"), std::string::npos);
  // "version " takes 8 bytes, so the match "1.25" begins at byte 8.
  EXPECT_NE(present.find("at byte 8 (line 1)"), std::string::npos);
}

// A byte that is not UTF-8 is a character to the pattern, as the message shows it: a not-matches
// check cannot pass over it.
TEST(ExpectMatches, AStrayByteIsACharacter) {
  // The escape ends at k, which is not a hexadecimal digit; a letter from a to f there would be
  // read as part of it.
  const LaunchOutput output = finished("path: secret\xFFkey\n", "");
  const std::string present = failure_of([&] { expect_stdout_not_matches(output, "secret.key"); });
  EXPECT_NE(present.find("at byte 6 (line 1): \"path: secret\\xffkey\\n\""), std::string::npos) << present;
}

// A long pattern is cut in the check's message as texts are.
TEST(ExpectMatches, ALongPatternIsCutInTheMessage) {
  const LaunchOutput output = finished("x", "");
  const std::string pattern = "y" + std::string(20'000, 'a');
  const std::string missing = failure_of([&] { expect_stdout_matches(output, pattern); });
  // The pattern has 20,001 bytes, of which 20,001 - 17,953 = 2,048 are kept; the bound leaves
  // about 250 for all the other text.
  EXPECT_LT(missing.size(), 2'300u);
  EXPECT_NE(missing.find("aaa... (17953 more bytes left out)/ on standard output"), std::string::npos);
}

TEST(ExpectMatches, ABadPatternFailsNamingItsPlace) {
  const LaunchOutput output = finished("x", "");
  // The pattern is compiled before the output is searched, so the message has no command or
  // status. Byte 3 is the end of the pattern, and the caret stands under the closing quote: two
  // spaces, the opening quote and three characters come before it.
  EXPECT_EQ(failure_of([&] { expect_stdout_matches(output, "a(b"); }),
            "bad regular expression at byte 3: missing ')' to close the group opened at byte 1\n"
            "  \"a(b\"\n"
            "      ^");
}

}  // namespace
}  // namespace harness
