// A program built on the harness (the harness's self-test program) driven through its command line:
// help, rejections and bad settings, with the exact bytes on both streams and the exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testsupport/e2e.hpp"

namespace {

struct Outcome {
  // Zero is also the success status, so tests compare the streams as well as the code.
  std::uint32_t code = 0;
  std::string out;
  std::string err;
};

std::string program_path() { return e2e::built_program("HARNESS_SELFTEST"); }

// Launches the built program with `args` and with `env` as environment overrides, and returns its
// status with both streams as received. The signal check is an EXPECT, so a failure there is
// recorded while the caller still gets the outcome and can report its own differences.
Outcome run_program(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
  platform::LaunchSpec spec;
  spec.program = program_path();
  spec.args = std::move(args);
  spec.env_overrides = std::move(env);
  const platform::ProcessOutput output = e2e::run_built(spec);
  EXPECT_FALSE(output.signal);
  return {output.code, output.stdout_bytes, output.stderr_bytes};
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to launch
    // an empty path.
    if (program_path().empty()) GTEST_FAIL();
  }
};

TEST_F(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
  std::ifstream in(CLI_TESTDATA_DIR "/help.txt", std::ios::binary);
  std::ostringstream golden;
  golden << in.rdbuf();
  // The golden file's first line holds a different program name, so it is cut off. The line break
  // that ends it stays at the front of `body`, which is why `usage` has none of its own.
  const std::string body = golden.str().substr(golden.str().find('\n'));
  const std::string usage = "Usage: " + program_path() + " [OPTIONS] [FILTERS...]";

  // Help wins over a bad option value: `--color=purple` alone is rejected with status 101 in the
  // next test, but here it follows `--help` and is never reported. `-qh` covers two short flags in
  // one argument.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-qh"}, {"--help", "--color=purple"}}) {
    SCOPED_TRACE(args.back());
    Outcome run = run_program(args);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.out, usage + body);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CommandLine, RejectionsAreOneErrorLineWithStatus101) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  // The second row marks the limit of that precedence: an unknown option is rejected even when
  // `--help` comes first.
  const Row rows[] = {
      {{"--bogus"}, "error: Unrecognized option: 'bogus'\n"},
      {{"--help", "--bogus"}, "error: Unrecognized option: 'bogus'\n"},
      {{"--color=purple"}, "error: argument for --color must be auto, always, or never (was purple)\n"},
      {{"--test-threads", "0"}, "error: argument for --test-threads must not be 0\n"},
      {{"--logfile", "never-written.log", "--exact", "--exact"}, "error: Option 'exact' given more than once\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    Outcome run = run_program(row.args);
    EXPECT_EQ(run.code, 101u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

TEST_F(CommandLine, LogfileWarningHasNoLineBreak) {
  Outcome run = run_program({"--list", "--logfile", "cli_e2e_listing.log", "no-such-test"});
  EXPECT_EQ(run.code, 0u);
  // The whole stream is compared, so a line break after the warning would fail here.
  EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
}

// A bad setting is a panic of the harness: its message on standard error, status 101, nothing run.
TEST_F(CommandLine, BadSettingsStopTheProgram) {
  Outcome run = run_program({"-Z", "unstable-options"}, {{"UNSTABLE_OVERRIDE", ""}, {"TEST_SHUFFLE_SEED", "abc"}});
  EXPECT_EQ(run.code, 101u);
  EXPECT_EQ(run.out, "");
  // The message is searched for, not compared whole, because a panic may print other text around
  // it.
  EXPECT_NE(run.err.find("TEST_SHUFFLE_SEED is `abc`, should be a number."), std::string::npos) << run.err;

  run = run_program({}, {{"TEST_THREADS", "abc"}});
  EXPECT_EQ(run.code, 101u);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("TEST_THREADS is `abc`, should be a positive integer."), std::string::npos) << run.err;

  // A listing needs no thread count, so the setting is not read.
  run = run_program({"--list", "no-such-test"}, {{"TEST_THREADS", "abc"}});
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.err, "");
}

}  // namespace
