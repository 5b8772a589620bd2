#include "harness/launch/launch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ranges>
#include <source_location>
#include <span>

#include "harness/core/panic.hpp"
#include "platform/env.hpp"
#include "harness/core/settings.hpp"
#include "platform/fs.hpp"
#include "harness/launch/expect.hpp"
#include "harness/launch/launch_spec.hpp"
#include "harness/launch/message.hpp"
#include "harness/launch/sandbox.hpp"

namespace harness {
namespace {

TEST(ExitStatus, OnlyExitCodeZeroIsSuccess) {
  EXPECT_TRUE((ExitStatus{0, std::nullopt}.success()));
  EXPECT_FALSE((ExitStatus{1, std::nullopt}.success()));
  EXPECT_FALSE((ExitStatus{4294967295u, std::nullopt}.success()));
  EXPECT_FALSE((ExitStatus{0, 9}.success()));
}

TEST(LaunchCommand, KeepsArgumentsAndOverridesInOrderAndStdinReplaces) {
  LaunchCommand command("prog");
  command.arg("a").args({"b", "c d"}).arg("");
  command.env("HOME", "/h").env("X", "1");
  EXPECT_FALSE(launch_spec(command).stdin_bytes.has_value());
  command.stdin_bytes("first").stdin_bytes("second");
  EXPECT_EQ(launch_spec(command).program, "prog");
  EXPECT_EQ(launch_spec(command).args, (std::vector<std::string>{"a", "b", "c d", ""}));
  ASSERT_EQ(launch_spec(command).env_overrides.size(), 2u);
  EXPECT_EQ(launch_spec(command).env_overrides[0], (std::pair<std::string, std::string>{"HOME", "/h"}));
  EXPECT_EQ(launch_spec(command).stdin_bytes, "second");
}

// The message and source line of the failure that `body` raises.
template <class Body>
std::pair<std::string, unsigned> failure_and_line(Body body) {
  try {
    body();
  } catch (const harness::Panic& panic) {
    return {panic.message(), panic.where().line()};
  }
  ADD_FAILURE() << "no failure raised";
  return {};
}

TEST(Failures, OperationFailureCarriesTheFixedTextTheDebugDescriptionAndTheCallersLine) {
  const platform::Error error = platform::Error::from_os(2, "open \"/x\"");
  EXPECT_EQ(operation_failure_message(error), "unexpected error result: " + error.debug());

  unsigned line = 0;
  const auto [message, where] = failure_and_line([&] {
    line = std::source_location::current().line() + 1;
    expect_ok(platform::Status(error));
  });
  EXPECT_EQ(message, "unexpected error result: " + error.debug());
  EXPECT_EQ(where, line);

  EXPECT_EQ(expect_ok(platform::Result<int>(5)), 5);
}

TEST(Failures, ALaunchErrorIsSpawnAndTheLabelOrTheProgram) {
  auto base = SandboxHome::create();
  ASSERT_TRUE(base.ok());
  const std::string missing = platform::join_path(base.value().path(), "no-such-program");
  const std::string error = LaunchCommand(missing).run().error().debug();
  unsigned line = 0;
  const auto [message, where] = failure_and_line([&] {
    line = std::source_location::current().line() + 1;
    LaunchCommand(missing).run_or_fail("tav");
  });
  EXPECT_EQ(message, "spawn tav: " + error);
  EXPECT_EQ(where, line);
  EXPECT_EQ(failure_and_line([&] { LaunchCommand(missing).run_or_fail(); }).first, "spawn " + missing + ": " + error);
}

TEST(LaunchCommand, DescribesASealedLaunchAsAShellWouldRunItAgain) {
  LaunchCommand command("sort");
  command.working_directory("/tmp/my home").env_remove("LC_ALL").env("HOME", "/h").arg("-n");
  EXPECT_EQ(command.describe(), "cd '/tmp/my home' && env -u LC_ALL HOME=/h sort -n");
  // A kept variable shows with the value the child gets; one that is unset shows not at all.
  command.env_clear({"NO_SUCH_VARIABLE_HERE"});
  EXPECT_EQ(command.describe(), "cd '/tmp/my home' && env -i -u LC_ALL HOME=/h sort -n");
  command.env_clear({"PATH", "NO_SUCH_VARIABLE_HERE"});
  EXPECT_EQ(launch_spec(command).env_keep, (std::vector<std::string>{"PATH", "NO_SUCH_VARIABLE_HERE"}));
  // An inherited PATH is shortened; one the launch sets shows in full, once.
  ASSERT_TRUE(platform::get_env("PATH").has_value());
  EXPECT_EQ(command.describe(), "cd '/tmp/my home' && env -i -u LC_ALL PATH=\xE2\x80\xA6 HOME=/h sort -n");
  command.env("PATH", "/opt/bin");
  EXPECT_EQ(command.describe(), "cd '/tmp/my home' && env -i -u LC_ALL HOME=/h PATH=/opt/bin sort -n");
}

// Arguments come from any range of strings as well as from a braced list, in order: containers,
// spans, arrays of C strings, views and temporaries.
TEST(LaunchCommand, TakesArgumentsFromAnyRangeOfStrings) {
  const std::vector<std::string> owned = {"a", "two words"};
  const std::string_view views[] = {"", "it's"};
  const char* const c_strings[] = {"x", "y"};
  LaunchCommand command("prog");
  command.args(owned)
      .args(std::span<const std::string_view>(views))
      .args(c_strings)
      .args(owned | std::views::reverse)
      .args(std::vector<std::string>{"temporary"})
      .args(std::vector<std::string>{});
  EXPECT_EQ(launch_spec(command).args,
            (std::vector<std::string>{"a", "two words", "", "it's", "x", "y", "two words", "a", "temporary"}));
}

TEST(LaunchCommand, DescribesOverridesProgramAndArgumentsAsAShellWouldReadThem) {
  LaunchCommand command("/bin/prog");
  command.env("HOME", "/tmp/h 1").env("EMPTY", "");
  command.args({"new", "two words", "", "it's", "a=b,c@d%e+f:g"});
  EXPECT_EQ(command.describe(),
            "HOME='/tmp/h 1' EMPTY='' /bin/prog new 'two words' '' 'it'\\''s' a=b,c@d%e+f:g");
}

// The checks against a real child: the platform layer's test child, found through the environment.
class LaunchChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* child = std::getenv("PLATFORM_TEST_CHILD");
    if (child == nullptr) GTEST_SKIP() << "PLATFORM_TEST_CHILD is not set";
    child_ = child;
  }
  LaunchOutput run(std::initializer_list<std::string_view> args, std::string input = {}) {
    LaunchCommand command(child_);
    command.args(args);
    if (!input.empty()) command.stdin_bytes(std::move(input));
    return command.run_or_fail();
  }
  std::string child_;
};

TEST_F(LaunchChecks, PassingChecksRaiseNothing) {
  const LaunchOutput echoed = run({"echo"}, "hello \xFF");
  EXPECT_EQ(echoed.stdout_bytes, "hello \xFF");
  EXPECT_EQ(echoed.stdout_text(), "hello \xEF\xBF\xBD");
  expect_success(echoed);
  expect_exit_code(echoed, 0);
  expect_stdout_contains(echoed, "hello");
  expect_stderr_contains(echoed, "");
  expect_failure(run({"exit", "3"}));
  expect_exit_code(run({"exit", "3"}), 3);
}

// Every check words its failure alike: what was expected, the command, the ending as an exit code,
// and both outputs quoted, so that a trailing space or a missing line end shows.
TEST_F(LaunchChecks, FailedChecksSayWhatRanHowItEndedAndWhatItWrote) {
  const LaunchOutput three = run({"exit", "3"});
  EXPECT_EQ(three.command, LaunchCommand(child_).args({"exit", "3"}).describe());
  const std::string tail = "\n  command: " + three.command + "\n  status: exit code 3\n  stdout: \"\"\n  stderr: \"\"";
  EXPECT_EQ(failure_and_line([&] { expect_success(three); }).first, "expected exit code 0" + tail);
  EXPECT_EQ(failure_and_line([&] { expect_exit_code(three, 4); }).first, "expected exit code 4" + tail);
  EXPECT_EQ(failure_and_line([&] { expect_stdout_contains(three, "x "); }).first,
            "standard output does not hold \"x \"" + tail);
  EXPECT_EQ(failure_and_line([&] { expect_stderr_contains(three, "y\n"); }).first,
            "standard error does not hold \"y\\n\"" + tail);

  const LaunchOutput echoed = run({"echo"}, "out \xC3");
  EXPECT_EQ(failure_and_line([&] { expect_failure(echoed); }).first,
            "expected a failure (any ending but exit code 0)\n  command: " + echoed.command +
                "\n  status: exit code 0\n  stdin: \"out \\xc3\"\n  stdout: \"out \\xc3\"\n  stderr: \"\"");
  const LaunchOutput killed{ExitStatus{0xC0000409u, std::nullopt}, "", "", "prog", std::nullopt, std::nullopt};
  EXPECT_EQ(failure_and_line([&] { expect_success(killed); }).first,
            "expected exit code 0\n  command: prog\n  status: exit code 3221226505 (0xC0000409)\n  stdout: \"\"\n"
            "  stderr: \"\"");
}

// Each output shows at most 2 KiB, cut before a character the limit would split, with a count of the
// bytes left out: a flood makes a message of a few KiB, not one of its own size.
TEST(Failures, TheMessageCutsEachOutputAfterTwoKibibytes) {
  struct Row {
    std::string bytes;
    std::string shown;
  };
  const std::string kib2(2048, 'a');
  const Row rows[] = {
      {kib2, "\"" + kib2 + "\""},
      {kib2 + "b", "\"" + kib2 + "\"... (1 more bytes left out)"},
      // "\xC3\xA9" (e-acute) spans bytes 2047 and 2048: cut after it.
      {kib2.substr(1) + "\xC3\xA9z", "\"" + kib2.substr(1) + "\xC3\xA9\"... (1 more bytes left out)"},
      {std::string(1 << 20, 'o'), "\"" + std::string(2048, 'o') + "\"... (1046528 more bytes left out)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    LaunchOutput output;
    output.command = "prog";
    output.status.code = 1;
    output.stdout_bytes = row.bytes;
    output.stderr_bytes = row.bytes;
    EXPECT_EQ(failure_and_line([&] { expect_success(output); }).first,
              "expected exit code 0\n  command: prog\n  status: exit code 1\n  stdout: " + row.shown +
                  "\n  stderr: " + row.shown);
  }
}

// The standard input is cut like an output; a cut one also shows its size and the start of its
// SHA-256, so that two inputs that begin alike are told apart.
TEST(Failures, TheMessageShowsTheStandardInputWithItsSizeAndDigestWhenCut) {
  LaunchOutput output;
  output.command = "prog";
  output.status.code = 1;
  output.stdin_bytes = "two words \n";
  EXPECT_EQ(failure_and_line([&] { expect_success(output); }).first,
            "expected exit code 0\n  command: prog\n  status: exit code 1\n  stdin: \"two words \\n\"\n"
            "  stdout: \"\"\n  stderr: \"\"");
  output.stdin_bytes = std::string(1 << 20, 'o');
  EXPECT_EQ(failure_and_line([&] { expect_success(output); }).first,
            "expected exit code 0\n  command: prog\n  status: exit code 1\n  stdin: \"" + std::string(2048, 'o') +
                "\"... (1046528 more bytes left out) [1048576 bytes, sha256 4949ee9e607ae00f]\n"
                "  stdout: \"\"\n  stderr: \"\"");
}

// Across the padding's edges: 55 bytes fit one block with the length, 56 and 64 need a second.
TEST(Sha256, MatchesTheStandardDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(sha256_hex(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(sha256_hex(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

// The time limit of one launch, else the suite-wide default: on expiry the case fails with what ran
// and what it wrote before; a launch with time to spare is untouched by it.
TEST_F(LaunchChecks, ALaunchThatRunsOutOfTimeFailsWithWhatItWroteSoFar) {
  using std::chrono::milliseconds;
  LaunchCommand hanging(child_);
  hanging.args({"tree", "keep", "60"});
  const std::string message =
      failure_and_line([&] { LaunchCommand(hanging).time_limit(milliseconds(3000)).run_or_fail(); }).first;
  EXPECT_EQ(message.rfind("command timed out after 3 s\n  command: " + hanging.describe() + "\n  status: ", 0), 0u)
      << message;
  // The grandchild's pid, written at once, is what came before the limit.
  EXPECT_NE(message.find("\n  stdout: "), std::string::npos);
  EXPECT_EQ(message.find("\n  stdout: \n"), std::string::npos) << message;

  const auto with_limit = [](std::optional<std::chrono::nanoseconds> limit) {
    SuiteSettings settings;
    settings.launch_time_limit = limit;
    install_suite_settings(settings);
  };
  with_limit(milliseconds(200));
  const auto timed_out = LaunchCommand(child_).args({"sleep", "60"}).run();
  const LaunchOutput own = LaunchCommand(child_).args({"exit", "0"}).time_limit(std::chrono::seconds(60)).run_or_fail();
  // A limit no start of a child comes near, even under wine on a loaded machine.
  with_limit(std::chrono::seconds(30));
  const LaunchOutput quick = LaunchCommand(child_).args({"exit", "0"}).run_or_fail();
  with_limit(std::nullopt);
  ASSERT_TRUE(timed_out.ok());
  EXPECT_EQ(timed_out.value().timed_out_after, std::optional<std::chrono::nanoseconds>(milliseconds(200)));
  EXPECT_FALSE(timed_out.value().status.success());
  EXPECT_FALSE(quick.timed_out_after.has_value());
  EXPECT_FALSE(own.timed_out_after.has_value());
}

TEST(FormatSeconds, WholeSecondsAndTrimmedDecimals) {
  using namespace std::chrono;
  EXPECT_EQ(format_seconds(seconds(2)), "2 s");
  EXPECT_EQ(format_seconds(milliseconds(500)), "0.5 s");
  EXPECT_EQ(format_seconds(milliseconds(1250)), "1.25 s");
  EXPECT_EQ(format_seconds(nanoseconds(1)), "0.000000001 s");
  EXPECT_EQ(format_seconds(hours(1)), "3600 s");
}

}  // namespace
}  // namespace harness
