/*
 * Checks the help text at three levels: the whole text as parse_args returns it for `--help`, the
 * usage line with and without a program name, and the wrapping of single descriptions. The golden
 * file is shared with the end-to-end test, which skips its first line, so the usage line stored
 * there is checked only here.
 */
#include "harness/cli/help.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "harness/cli/parse.hpp"
#include "harness/cli/test_support.hpp"

namespace harness {
namespace {

std::string read_file(const std::string& path) {
  // Binary mode keeps line endings untranslated. A file that cannot be opened gives an empty
  // string, which the caller's ASSERT rejects.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(HelpText, MatchesTheGoldenFile) {
  const std::string golden = read_file(CLI_TESTDATA_DIR "/help.txt");
  ASSERT_FALSE(golden.empty());
  // The program name must be the one in the golden file's usage line.
  auto result = parse_args({"pellimo", "--help"}, fixtures::map_env({}));
  ASSERT_TRUE(std::holds_alternative<ParseHelp>(result));
  const std::string& text = std::get<ParseHelp>(result).text;
  EXPECT_EQ(text, golden);
  // Line by line as well, so a difference is easy to find.
  std::istringstream got(text);
  std::istringstream want(golden);
  std::string got_line;
  std::string want_line;
  // The loop follows the golden lines, so extra lines at the end of the output are caught only by
  // the whole comparison above.
  for (int line = 1; std::getline(want, want_line); ++line) {
    ASSERT_TRUE(std::getline(got, got_line)) << "missing line " << line;
    ASSERT_EQ(got_line, want_line) << "line " << line;
  }
}

TEST(HelpText, UsageWithoutAProgramName) {
  std::string text = help_text(std::nullopt);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Usage: ... [OPTIONS] [FILTERS...]");
  // Everything after the usage line must be the same with or without a name.
  EXPECT_EQ(text.substr(text.find('\n')), help_text("pellimo").substr(help_text("pellimo").find('\n')));
}

TEST(HelpText, WrapsGreedily) {
  struct Row {
    std::string text;
    std::vector<std::string> rows;
  };
  const std::string long_word(60, 'x');
  // One more letter makes 55, which the next row uses to force a break.
  const std::string fits_exactly = std::string(50, 'a') + " bcd";  // 54 characters
  const Row rows[] = {
      {"  one   two\tthree  ", {"one two three"}},
      {fits_exactly, {fits_exactly}},
      {fits_exactly + "e", {std::string(50, 'a'), "bcde"}},
      {"a " + long_word + " b", {"a", long_word, "b"}},
      {"first\n\n            \n            second", {"first", "second"}},
      {"", {}},
      {" \n \n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(wrap_help(row.text, kHelpWidth), row.rows);
  }
}

}  // namespace
}  // namespace harness
