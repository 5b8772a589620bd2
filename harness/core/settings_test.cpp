/*
 * Checks how environment settings are parsed and that their documentation keeps up with the code.
 * The parsing tests feed raw optional strings to the readers, so the process environment plays no
 * part. The table tests treat setting_table() as the reference and compare its names, as sets,
 * with those scraped from the Markdown reference and from the CMake script. Both scrapers read the
 * source tree through read_source, so these tests need the sources present at PELLIMO_SOURCE_DIR.
 */
#include "harness/core/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace harness {
namespace {

// A refused value reads as off and carries an error; unset and "0" read as off with an empty
// error. The match is exact, so " 1" with its leading space is refused too.
TEST(Switches, OneIsOnZeroOrUnsetIsOffAnythingElseIsRefusedByName) {
  struct Case {
    std::optional<std::string> value;
    bool on;
    const char* error;
  };
  const Case cases[] = {
      {std::nullopt, false, ""},
      {"0", false, ""},
      {"1", true, ""},
      {"", false, "UPDATE_SNAPSHOTS is ``, should be 1 (on) or 0 (off)"},
      {"false", false, "UPDATE_SNAPSHOTS is `false`, should be 1 (on) or 0 (off)"},
      {"yes", false, "UPDATE_SNAPSHOTS is `yes`, should be 1 (on) or 0 (off)"},
      {" 1", false, "UPDATE_SNAPSHOTS is ` 1`, should be 1 (on) or 0 (off)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    const SwitchRead read = read_switch("UPDATE_SNAPSHOTS", c.value);
    EXPECT_EQ(read.on, c.on);
    EXPECT_EQ(read.error, c.error);
  }
}

// The whole string has to be digits after an optional plus. A sign, suffix, space or empty value
// gives 2097152 bytes and no error.
TEST(MinStack, DecimalWithOptionalPlusElseTwoMebibytes) {
  constexpr std::size_t kDefault = 2 * 1024 * 1024;
  EXPECT_EQ(read_min_stack(std::nullopt), kDefault);
  EXPECT_EQ(read_min_stack("65536"), 65536u);
  EXPECT_EQ(read_min_stack("+8388608"), 8388608u);
  EXPECT_EQ(read_min_stack(""), kDefault);
  EXPECT_EQ(read_min_stack("-1"), kDefault);
  EXPECT_EQ(read_min_stack("1M"), kDefault);
  EXPECT_EQ(read_min_stack(" 100"), kDefault);
  // Twenty-three digits exceed a 64-bit size, whose largest value has twenty, so overflow falls
  // back as well.
  EXPECT_EQ(read_min_stack("99999999999999999999999"), kDefault);
}

// A file that cannot be opened gives an empty string, which the callers then report as a missing
// section or list.
std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(PELLIMO_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const SettingInfo& info : setting_table()) names.insert(std::string(info.name));
  return names;
}

// The variables named in the first column of the reference's settings table.
std::set<std::string> reference_names() {
  const std::string text = read_source("docs/reference.md");
  const std::size_t start = text.find("\n## Settings\n");
  EXPECT_NE(start, std::string::npos) << "docs/reference.md has no Settings section";
  std::set<std::string> names;
  if (start == std::string::npos) return names;
  // Skipping one character passes the line feed that the search matched, so the first getline
  // takes the heading itself.
  std::istringstream lines(text.substr(start + 1));
  std::string line;
  std::getline(lines, line);  // the heading
  const std::regex name("`([A-Z][A-Z_]*)`");
  bool in_table = false;
  while (std::getline(lines, line)) {
    // Prose before the table is skipped, and the first line after it without a leading bar ends
    // the scan, so later tables are not read.
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    // The text between the first two bars: "| `A_B` | x |" gives " `A_B` ". One cell may name
    // several variables, hence the loop over matches.
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(first.begin(), first.end(), name), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

// The variables CMake's end-to-end entries clear (PELLIMO_HARNESS_SETTINGS).
std::set<std::string> cleared_names() {
  const std::string text = read_source("cmake/E2eTests.cmake");
  const std::size_t start = text.find("set(PELLIMO_HARNESS_SETTINGS");
  EXPECT_NE(start, std::string::npos) << "cmake/E2eTests.cmake sets no PELLIMO_HARNESS_SETTINGS";
  std::set<std::string> names;
  if (start == std::string::npos) return names;
  const std::size_t open = start + std::string("set(PELLIMO_HARNESS_SETTINGS").size();
  std::istringstream words(text.substr(open, text.find(')', open) - open));
  for (std::string word; words >> word;) names.insert(word);
  return names;
}

TEST(SettingTable, TheReferenceAndTheClearedListNameEverySettingAndNoOther) {
  EXPECT_EQ(reference_names(), table_names());
  EXPECT_EQ(cleared_names(), table_names());
}

TEST(SettingTable, EveryEntryIsFilledInAndNamedOnce) {
  for (const SettingInfo& info : setting_table()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_FALSE(info.accepts.empty());
    EXPECT_FALSE(info.default_value.empty());
    EXPECT_FALSE(info.help.empty());
    EXPECT_FALSE(info.acts.empty());
    // Comparing addresses also catches duplicates: one lookup by name cannot return two different
    // entries.
    EXPECT_EQ(find_setting(info.name), &info);
  }
  EXPECT_EQ(find_setting("TERM"), nullptr);
}

}  // namespace
}  // namespace harness
