/*
 * Checks the pieces the scenarios build on: the text of an exit status, the byte search, the way a
 * launch command gathers its parts, and the failures raised when an operation or a launch goes
 * wrong. The failure tests run their code through failure_of, which catches the harness::Panic and
 * hands back its message and line for comparison. The launch failure also needs a sandbox home, as
 * the place of a program that does not exist.
 */
#include "tests/launch.hpp"

#include <gtest/gtest.h>

#include <source_location>

#include "harness/core/panic.hpp"
#include "platform/fs.hpp"
#include "tests/failure.hpp"
#include "tests/sandbox.hpp"

namespace suite {
namespace {

TEST(RenderStatus, ExitCodesInUnsignedDecimalAndSignalsByName) {
  struct Case {
    ExitStatus status;
    const char* text;
  };
  // The codes straddle 2^31, where a signed 32-bit rendering would turn negative: 0xC0000005 must
  // read 3221225477, not -1073741819. The signal rows carry code 0, so the signal has to take
  // precedence over the code.
  const Case cases[] = {
      {{0, std::nullopt}, "ExitStatus(ExitStatus(0))"},
      {{1, std::nullopt}, "ExitStatus(ExitStatus(1))"},
      {{2147483647u, std::nullopt}, "ExitStatus(ExitStatus(2147483647))"},
      {{2147483648u, std::nullopt}, "ExitStatus(ExitStatus(2147483648))"},
      {{0xC0000005u, std::nullopt}, "ExitStatus(ExitStatus(3221225477))"},
      {{4294967295u, std::nullopt}, "ExitStatus(ExitStatus(4294967295))"},
#ifndef _WIN32  // Windows has no signal names
      {{0, 9}, "ExitStatus(ExitStatus(signal 9: SIGKILL))"},
      {{0, 6}, "ExitStatus(ExitStatus(signal 6: SIGABRT))"},
#endif
      {{0, 200}, "ExitStatus(ExitStatus(signal 200))"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_status(c.status), c.text);
}

TEST(ExitStatus, OnlyExitCodeZeroIsSuccess) {
  EXPECT_TRUE((ExitStatus{0, std::nullopt}.success()));
  EXPECT_FALSE((ExitStatus{1, std::nullopt}.success()));
  EXPECT_FALSE((ExitStatus{4294967295u, std::nullopt}.success()));
  // The code is 0 here too, so success() cannot go by the code alone.
  EXPECT_FALSE((ExitStatus{0, 9}.success()));
}

TEST(Contains, IsAnExactCaseSensitiveByteSearch) {
  EXPECT_TRUE(contains("", ""));
  EXPECT_TRUE(contains("anything", ""));
  EXPECT_TRUE(contains("x NEW-ALARM-SCHEDULED id=1\n", "NEW-ALARM-SCHEDULED"));
  // The three leading bytes are U+FFFD in UTF-8: a replacement character right before the token
  // must not hide it.
  EXPECT_TRUE(contains("\xEF\xBF\xBD" "NEW-ALARM-SCHEDULED", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("new-alarm-scheduled", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("NEW-ALARM-SCHEDULE", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("NEW-ALARM- SCHEDULED", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("", "x"));
}

TEST(LaunchCommand, KeepsArgumentsAndOverridesInOrderAndStdinReplaces) {
  LaunchCommand command("prog");
  command.arg("a").args({"b", "c d"}).arg("");
  command.env("HOME", "/h").env("X", "1");
  EXPECT_FALSE(command.spec().stdin_bytes.has_value());
  command.stdin_bytes("first").stdin_bytes("second");
  EXPECT_EQ(command.spec().program, "prog");
  EXPECT_EQ(command.spec().args, (std::vector<std::string>{"a", "b", "c d", ""}));
  ASSERT_EQ(command.spec().env_overrides.size(), 2u);
  EXPECT_EQ(command.spec().env_overrides[0], (std::pair<std::string, std::string>{"HOME", "/h"}));
  EXPECT_EQ(command.spec().stdin_bytes, "second");
}

// The message and source line of the failure that `body` raises.
template <class Body>
std::pair<std::string, unsigned> failure_of(Body body) {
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
  const auto [message, where] = failure_of([&] {
    // Records the number of the line right below, so the raising call must stay directly under
    // this one.
    line = std::source_location::current().line() + 1;
    expect_ok(platform::Status(error));
  });
  EXPECT_EQ(message, "unexpected error result: " + error.debug());
  EXPECT_EQ(where, line);

  EXPECT_EQ(expect_ok(platform::Result<int>(5)), 5);
}

TEST(Failures, ALaunchErrorIsSpawnTav) {
  auto base = SandboxHome::create();
  ASSERT_TRUE(base.ok());
  const std::string missing = platform::join_path(base.value().path(), "no-such-program");
  unsigned line = 0;
  const auto [message, where] = failure_of([&] {
    line = std::source_location::current().line() + 1;
    run_tav(LaunchCommand(missing));
  });
  EXPECT_EQ(message.rfind("spawn tav: ", 0), 0u) << message;
  // Launches the missing program a second time to obtain the error text, so no system wording is
  // fixed here.
  EXPECT_EQ(message, "spawn tav: " + LaunchCommand(missing).run().error().debug());
  EXPECT_EQ(where, line);
}

}  // namespace
}  // namespace suite
