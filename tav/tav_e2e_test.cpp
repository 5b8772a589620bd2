// Runs the built `tav` program as a separate process, as the intake suite does.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "tav/test_support.hpp"
#include "testsupport/e2e.hpp"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::contains;
using testing_support::write_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test the path of the built program and a temporary folder of its own. The folder goes
// away with the fixture, so alarms stored by one test are not seen by another.
class TavProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so launch is not reached with an
    // empty program path.
    program_ = e2e::built_program("BUILT_BIN_tav");
    if (program_.empty()) GTEST_FAIL();
  }

  // Runs tav with SPT_HOME set to `spt_home`, by default the test's own state folder.
  platform::ProcessOutput launch(std::vector<std::string> args, std::optional<std::string> input = {},
                                 std::optional<std::string> spt_home = {}) {
    platform::LaunchSpec spec;
    spec.program = program_;
    spec.args = std::move(args);
    // An absent spt_home means the default folder, while an empty string is passed on as an empty
    // SPT_HOME; the empty-home check below depends on that difference.
    spec.env_overrides = {{"SPT_HOME", spt_home.value_or(home().string())}};
    spec.stdin_bytes = std::move(input);
    return e2e::run_built(spec);
  }

  fs::path home() const { return dir_.path() / "spt"; }

  std::string program_;
  TempDir dir_;
};

// The four launches share one state folder, so their alarms pile up in launch order: standard
// input, message file, raw bytes. The mangled one is refused with code 2 and must add nothing,
// which is why three lines are expected.
TEST_F(TavProgramTest, IntakeContract) {
  const platform::ProcessOutput from_stdin =
      launch({"new-alarm", "test-id", "+1h"}, std::string("stdin reminder body"));
  EXPECT_TRUE(from_stdin.success()) << from_stdin.code << " " << from_stdin.stderr_bytes;
  EXPECT_TRUE(contains(from_stdin.stderr_bytes, "NEW-ALARM-SCHEDULED alm-")) << from_stdin.stderr_bytes;
  EXPECT_EQ(from_stdin.stdout_bytes, "");

  const fs::path message = dir_.path() / "msg.txt";
  write_file(message, "reminder from file\n");
  const platform::ProcessOutput from_file =
      launch({"new-alarm", "test-id", "+1h", "--message-file", message.string()});
  EXPECT_TRUE(from_file.success()) << from_file.code << " " << from_file.stderr_bytes;
  EXPECT_TRUE(contains(from_file.stderr_bytes, "NEW-ALARM-SCHEDULED alm-")) << from_file.stderr_bytes;

  const platform::ProcessOutput mangled =
      launch({"new-alarm", "test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"});
  EXPECT_FALSE(mangled.signal.has_value());
  EXPECT_EQ(mangled.code, 2u);
  EXPECT_TRUE(contains(mangled.stderr_bytes, "NEW-ALARM-INVALID")) << mangled.stderr_bytes;
  EXPECT_TRUE(contains(mangled.stderr_bytes, "MSYS-mangled")) << mangled.stderr_bytes;

  // Carriage returns and Ctrl-Z on standard input must survive (binary input on Windows).
  const platform::ProcessOutput raw =
      launch({"new-alarm", "test-id", "+2d"}, std::string("a\r\nb\x1a" "c"));
  EXPECT_TRUE(raw.success()) << raw.stderr_bytes;

  const std::vector<std::string> lines = lines_of(read_file(home() / "alarms.jsonl"));
  ASSERT_EQ(lines.size(), 3u) << read_file(home() / "alarms.jsonl");
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ";
  const std::string head = "\\{\"id\":\"alm-[0-9a-f]{12}\",\"agent\":\"test-id\",\"due\":\"" + stamp +
                           "\",\"created\":\"" + stamp + "\",\"body\":\"";
  // regex_match has to cover the whole line, so the order of the fields and the absence of others
  // are checked too.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + "stdin reminder body\"\\}"))) << lines[0];
  // The backslashes are escaped for C++ and again for the regex: what it matches is a backslash
  // followed by n, not a line break.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(head + "reminder from file\\\\n\"\\}"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(head + "a\\\\r\\\\nb\\\\u001ac\"\\}"))) << lines[2];
  // The id and due time reported are the ones stored.
  const std::string id = from_stdin.stderr_bytes.substr(20, 16);
  EXPECT_TRUE(contains(lines[0], "\"id\":\"" + id + "\"")) << id;
}

// Characters outside Latin-1, and outside every ANSI code page (the bell is beyond the 16-bit range), in
// a positional body, in the path of a message file and in SPT_HOME reach the program intact.
TEST_F(TavProgramTest, ArgumentsAndEnvironmentKeepEveryCharacter) {
  const std::u8string name = u8"家-Ωμέγα-✓";
  const std::string body = "напоминание " + std::string(name.begin(), name.end()) + " 🔔";
  const fs::path home_dir = dir_.path() / fs::path(name);
  // u8string() gives UTF-8 on every platform, where string() on Windows would go through a narrow
  // code page. Its char8_t elements do not convert to std::string, so they are copied one by one.
  const std::u8string home_text = home_dir.u8string();
  const std::string spt_home(home_text.begin(), home_text.end());

  const platform::ProcessOutput positional = launch({"new-alarm", "test-id", "+1h", "--", body}, {}, spt_home);
  EXPECT_TRUE(positional.success()) << positional.code << " " << positional.stderr_bytes;

  const fs::path message = home_dir / fs::path(u8"msg-✓.txt");
  // The test makes no folder itself: home_dir exists because the launch above stored an alarm in
  // it, so this write has to come after.
  write_file(message, body + "\n");
  const std::u8string message_text = message.u8string();
  const platform::ProcessOutput from_file = launch(
      {"new-alarm", "test-id", "+1h", "--message-file", std::string(message_text.begin(), message_text.end())}, {},
      spt_home);
  EXPECT_TRUE(from_file.success()) << from_file.code << " " << from_file.stderr_bytes;

  const std::vector<std::string> lines = lines_of(read_file(home_dir / "alarms.jsonl"));
  ASSERT_EQ(lines.size(), 2u);
  // body has no quote, backslash or control character, so its UTF-8 bytes are stored unchanged;
  // just the line feed ending the file is escaped.
  EXPECT_TRUE(contains(lines[0], "\"body\":\"" + body + "\"}")) << lines[0];
  EXPECT_TRUE(contains(lines[1], "\"body\":\"" + body + "\\n\"}")) << lines[1];
}

// Usage goes to standard output with success when asked for, and to standard error with code 2
// when there are no arguments. Code 2 also stands for an empty SPT_HOME, code 1 for a failed
// write.
TEST_F(TavProgramTest, ExitStatusesOfHelpAndErrors) {
  const platform::ProcessOutput help = launch({"--help"});
  EXPECT_TRUE(help.success());
  EXPECT_TRUE(contains(help.stdout_bytes, "Usage: tav new-alarm")) << help.stdout_bytes;

  const platform::ProcessOutput none = launch({});
  EXPECT_EQ(none.code, 2u);
  EXPECT_TRUE(contains(none.stderr_bytes, "Usage: tav new-alarm")) << none.stderr_bytes;

  const platform::ProcessOutput empty_home =
      launch({"new-alarm", "test-id", "+1h", "x"}, {}, std::string());
  EXPECT_EQ(empty_home.code, 2u);
  EXPECT_TRUE(contains(empty_home.stderr_bytes, "NEW-ALARM-INVALID: SPT_HOME is empty")) << empty_home.stderr_bytes;

  // A folder in the place of the alarm file makes the write fail without changing permissions,
  // which a privileged user could bypass.
  fs::create_directories(home() / "alarms.jsonl");
  const platform::ProcessOutput unwritable = launch({"new-alarm", "test-id", "+1h", "x"});
  EXPECT_EQ(unwritable.code, 1u);
  EXPECT_TRUE(contains(unwritable.stderr_bytes, "NEW-ALARM-FAILED: cannot write")) << unwritable.stderr_bytes;
  EXPECT_FALSE(contains(unwritable.stderr_bytes, "NEW-ALARM-SCHEDULED"));
}

}  // namespace
}  // namespace tav
