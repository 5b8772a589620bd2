/*
 * Drives the whole command through `run` with a fixed clock, counted ids, an in-memory standard
 * input and a temporary state folder, then checks the exit code, the output texts and the alarm
 * file. Since time and ids are predictable, stored lines can be compared byte for byte. The
 * fixture's members are the inputs: a test changes them before a run, and the next run picks them
 * up. Runs within one test share the id counter and, unless the test moves it, the state folder,
 * so ids and stored lines carry on from run to run.
 */
#include "tav/app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tav/test_support.hpp"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::contains;
using testing_support::write_file;

// 2023-11-14T22:13:20Z
constexpr long long kNow = 1700000000;

class RunTest : public ::testing::Test {
 protected:
  RunOutcome run_with(const std::vector<std::string>& args, const std::string& stdin_bytes = "") {
    input_.str(stdin_bytes);
    // A run that read to the end leaves the stream's end and fail flags set, and str() does not
    // clear them; without this the next run would read nothing.
    input_.clear();
    Context context{input_, spt_home_, std::chrono::system_clock::time_point(std::chrono::seconds(kNow)),
                    [this]() -> Result<std::string> {
                      if (id_fails_) return Problem{"no entropy"};
                      // Counts successful draws. Eleven zeros and one digit make twelve digits, as
                      // in real ids, up to the ninth draw.
                      return "alm-00000000000" + std::to_string(++ids_drawn_);
                    }};
    return tav::run(args, context);
  }

  // Needs `spt_home_` to hold a value, so it must not be called while a test has it unset.
  fs::path alarm_file() const { return fs::path(*spt_home_) / "alarms.jsonl"; }

  // The expected line for a run at kNow with agent test-id and +1h. The body must be passed
  // already escaped for JSON, since nothing here escapes it.
  std::string body_line(const std::string& escaped_body, int id = 1) const {
    return "{\"id\":\"alm-00000000000" + std::to_string(id) +
           "\",\"agent\":\"test-id\",\"due\":\"2023-11-14T23:13:20Z\",\"created\":"
           "\"2023-11-14T22:13:20Z\",\"body\":\"" + escaped_body + "\"}\n";
  }

  TempDir dir_;
  // Declared after `dir_` because the initializer uses it. The folder itself does not exist at
  // first: storing an alarm creates it.
  std::optional<std::string> spt_home_ = (dir_.path() / "spt").string();
  std::istringstream input_;
  int ids_drawn_ = 0;
  bool id_fails_ = false;
};

TEST_F(RunTest, HelpGoesToStandardOutput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"new-alarm", "--help"}, {"new-alarm", "-h"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunOutcome outcome = run_with(args);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, usage_text());
    EXPECT_EQ(outcome.err, "");
  }
  EXPECT_TRUE(contains(usage_text(), "tav new-alarm <agent-id> <when> [--message-file PATH] [--] [BODY...]"));
}

TEST_F(RunTest, MissingOrUnknownCommandShowsUsageOnStandardError) {
  const RunOutcome none = run_with({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(contains(none.err, "Usage: tav new-alarm"));

  const RunOutcome unknown = run_with({"new-alrm", "test-id", "+1h", "x"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_TRUE(contains(unknown.err, "unknown command \"new-alrm\""));
  EXPECT_TRUE(contains(unknown.err, "Usage: tav new-alarm"));
  EXPECT_FALSE(fs::exists(alarm_file()));
}

TEST_F(RunTest, ScheduledAlarmIsAppendedAndReported) {
  const RunOutcome first = run_with({"new-alarm", "test-id", "+1h"}, "stdin reminder body");
  EXPECT_EQ(first.exit_code, 0);
  // The report goes to standard error even on success; standard output carries nothing but the
  // help text.
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "NEW-ALARM-SCHEDULED alm-000000000001 due 2023-11-14T23:13:20Z\n");

  const RunOutcome second = run_with({"new-alarm", "test-id", "+1h", "second"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(read_file(alarm_file()), body_line("stdin reminder body") + body_line("second", 2));
}

TEST_F(RunTest, CreatesMissingStateFolders) {
  spt_home_ = (dir_.path() / "a" / "b" / "spt").string();
  EXPECT_EQ(run_with({"new-alarm", "test-id", "+1h", "x"}).exit_code, 0);
  EXPECT_EQ(read_file(alarm_file()), body_line("x"));
}

TEST_F(RunTest, BodySourcesAndPrecedence) {
  const fs::path message = dir_.path() / "msg.txt";
  write_file(message, "reminder from file\n");
  // With three arguments the body comes from standard input; a file or words take precedence over
  // it. CR and the 0x1A byte must survive as escapes, and the words after -- are joined as they
  // stand.
  const struct {
    std::vector<std::string> args;
    std::string stdin_bytes;
    std::string escaped_body;
  } cases[] = {
      {{"new-alarm", "test-id", "+1h"}, "stdin reminder body", "stdin reminder body"},
      {{"new-alarm", "test-id", "+1h"}, "line 1\r\nline 2\r\n\x1a tail", "line 1\\r\\nline 2\\r\\n\\u001a tail"},
      {{"new-alarm", "test-id", "+1h", "--message-file", message.string()}, "", "reminder from file\\n"},
      {{"new-alarm", "test-id", "+1h", "--message-file", message.string()}, "ignored stdin", "reminder from file\\n"},
      {{"new-alarm", "test-id", "+1h", "positional", "words"}, "ignored stdin", "positional words"},
      {{"new-alarm", "test-id", "+1h", "--", "/c/x", "C:\\y"}, "", "/c/x C:\\\\y"},
  };
  // Each case must succeed, drawing one id and adding one line to the same file, so the expected
  // text grows in step.
  int id = 0;
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunOutcome outcome = run_with(c.args, c.stdin_bytes);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    expected += body_line(c.escaped_body, ++id);
    // Standard input is left alone unless it is the body's source.
    if (c.args.size() > 3) {
      // Position 0 shows that nothing was read; after a read to the end tellg() would give -1.
      EXPECT_EQ(input_.tellg(), 0);
    }
  }
  EXPECT_EQ(read_file(alarm_file()), expected);
}

TEST_F(RunTest, InvalidRequestsWriteNothingAndExitTwo) {
  const fs::path blank_file = dir_.path() / "blank.txt";
  write_file(blank_file, " \r\n\t");
  // The row with an empty BODY word shows that a word, even an empty one, settles the source: the
  // request is refused and standard input is not tried.
  const struct {
    std::vector<std::string> args;
    std::string stdin_bytes;
    const char* reason_part;
  } cases[] = {
      {{"new-alarm", "test-id", "+1h"}, "", "the body is empty"},
      {{"new-alarm", "test-id", "+1h"}, " \t\r\n", "the body is empty"},
      {{"new-alarm", "test-id", "+1h", ""}, "stdin is not a fallback", "the body is empty"},
      {{"new-alarm", "test-id", "+1h", " ", " "}, "", "the body is empty"},
      {{"new-alarm", "test-id", "+1h", "--message-file", blank_file.string()}, "x", "the body is empty"},
      {{"new-alarm", "test-id", "+1h", "--message-file", (dir_.path() / "absent.txt").string()}, "x",
       "cannot read message file"},
      {{"new-alarm", "test-id", "+1h", "--message-file", dir_.path().string()}, "x", "is a directory"},
      {{"new-alarm", "bad/id", "+1h", "x"}, "", "invalid agent id"},
      {{"new-alarm", "test-id", "tomorrow", "x"}, "", "invalid <when>"},
      {{"new-alarm", "test-id", "+1h", "--later"}, "", "unknown option"},
      {{"new-alarm", "test-id", "+1h", "--message-file"}, "", "needs a path"},
      {{"new-alarm", "test-id", "+1h", "x", "--message-file", blank_file.string()}, "", "cannot be used together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunOutcome outcome = run_with(c.args, c.stdin_bytes);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.err.rfind("NEW-ALARM-INVALID: ", 0), 0u) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, c.reason_part)) << outcome.err;
    // The first line feed is also the last character, so the diagnostic is exactly one line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
  }
  // The request and body checks come before the id is drawn and the state folder is created, so a
  // refusal leaves no trace of either.
  EXPECT_FALSE(fs::exists(fs::path(*spt_home_)));
  EXPECT_EQ(ids_drawn_, 0);
}

TEST_F(RunTest, MangledBodyIsRejectedWithBothTokens) {
  const RunOutcome outcome =
      run_with({"new-alarm", "test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_TRUE(contains(outcome.err, "NEW-ALARM-INVALID"));
  EXPECT_TRUE(contains(outcome.err, "MSYS-mangled"));
  EXPECT_FALSE(contains(outcome.err, "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(fs::exists(alarm_file()));
}

TEST_F(RunTest, StateFolderMustBeNamed) {
  for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    spt_home_ = home;
    // The body has to be valid here, because a blank one is refused before SPT_HOME is looked at.
    // The prefix below fits both messages, "is not set" and "is empty".
    const RunOutcome outcome = run_with({"new-alarm", "test-id", "+1h", "x"});
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_TRUE(contains(outcome.err, "NEW-ALARM-INVALID: SPT_HOME is")) << outcome.err;
  }
}

TEST_F(RunTest, StorageFailuresAreNotSuccess) {
  // The alarm file's place is taken by a folder.
  fs::create_directories(alarm_file());
  // The state folder exists by now, so creating it succeeds and the failure comes from opening the
  // file.
  RunOutcome outcome = run_with({"new-alarm", "test-id", "+1h", "x"});
  EXPECT_EQ(outcome.exit_code, 1);
  // The system's own text follows the path and can differ between platforms, so just the prefix is
  // compared.
  EXPECT_EQ(outcome.err.rfind("NEW-ALARM-FAILED: cannot write " + alarm_file().string() + ": ", 0), 0u)
      << outcome.err;
  EXPECT_FALSE(contains(outcome.err, "NEW-ALARM-SCHEDULED"));

  // SPT_HOME names a regular file.
  const fs::path file = dir_.path() / "plain";
  write_file(file, "");
  spt_home_ = file.string();
  outcome = run_with({"new-alarm", "test-id", "+1h", "x"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(contains(outcome.err, "NEW-ALARM-FAILED: cannot create")) << outcome.err;

  // No random source for the id.
  spt_home_ = (dir_.path() / "spt2").string();
  id_fails_ = true;
  // The id is drawn before anything is stored, so the new folder must stay without an alarm file.
  outcome = run_with({"new-alarm", "test-id", "+1h", "x"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "NEW-ALARM-FAILED: cannot make an alarm id: no entropy\n");
  EXPECT_FALSE(fs::exists(alarm_file()));
}

}  // namespace
}  // namespace tav
