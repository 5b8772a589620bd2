// The built program driven through its command line: help, rejections and bad settings, with the
// exact bytes on both streams and the exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/env.hpp"
#include "platform/process.hpp"

namespace {

struct Outcome {
  std::uint32_t code = 0;
  std::string out;
  std::string err;
};

std::string program_path() {
  auto path = platform::get_env("PELLIMO");
  return path ? *path : std::string();
}

Outcome run_pellimo(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
  platform::LaunchSpec spec;
  spec.program = program_path();
  spec.args = std::move(args);
  spec.env_overrides = std::move(env);
  auto result = platform::run_process(spec);
  EXPECT_TRUE(result) << "cannot run " << spec.program;
  if (!result) return {};
  EXPECT_FALSE(result.value().signal);
  return {result.value().code, result.value().stdout_bytes, result.value().stderr_bytes};
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_SKIP() << "PELLIMO names no program";
  }
};

TEST_F(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
  std::ifstream in(CLI_TESTDATA_DIR "/help.txt", std::ios::binary);
  std::ostringstream golden;
  golden << in.rdbuf();
  const std::string body = golden.str().substr(golden.str().find('\n'));
  const std::string usage = "Usage: " + program_path() + " [OPTIONS] [FILTERS...]";

  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-qh"}, {"--help", "--color=purple"}}) {
    SCOPED_TRACE(args.back());
    Outcome run = run_pellimo(args);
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
  const Row rows[] = {
      {{"--bogus"}, "error: Unrecognized option: 'bogus'\n"},
      {{"--help", "--bogus"}, "error: Unrecognized option: 'bogus'\n"},
      {{"--color=purple"}, "error: argument for --color must be auto, always, or never (was purple)\n"},
      {{"--test-threads", "0"}, "error: argument for --test-threads must not be 0\n"},
      {{"--logfile", "never-written.log", "--exact", "--exact"}, "error: Option 'exact' given more than once\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    Outcome run = run_pellimo(row.args);
    EXPECT_EQ(run.code, 101u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

TEST_F(CommandLine, LogfileWarningHasNoLineBreak) {
  Outcome run = run_pellimo({"--list", "--logfile", "cli_e2e_listing.log", "no-such-test"});
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
}

// A bad setting is a panic of the harness: its message on standard error, status 101, nothing run.
TEST_F(CommandLine, BadSettingsStopTheProgram) {
  Outcome run = run_pellimo({"-Z", "unstable-options"}, {{"UNSTABLE_OVERRIDE", ""}, {"TEST_SHUFFLE_SEED", "abc"}});
  EXPECT_EQ(run.code, 101u);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("TEST_SHUFFLE_SEED is `abc`, should be a number."), std::string::npos) << run.err;

  run = run_pellimo({}, {{"TEST_THREADS", "abc"}});
  EXPECT_EQ(run.code, 101u);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("TEST_THREADS is `abc`, should be a positive integer."), std::string::npos) << run.err;

  // A listing needs no thread count, so the setting is not read.
  run = run_pellimo({"--list", "no-such-test"}, {{"TEST_THREADS", "abc"}});
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.err, "");
}

}  // namespace
