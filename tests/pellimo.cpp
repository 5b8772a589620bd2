// The intake suite: three cases of how `tav new-alarm` takes in the body of a new reminder.
#include "tests/pellimo.hpp"

#include <string>

#include "harness/core/panic.hpp"
#include "harness/text/utf8.hpp"
#include "platform/fs.hpp"
#include "tests/failure.hpp"
#include "tests/launch.hpp"
#include "tests/sandbox.hpp"
#include "tests/tav_command.hpp"

namespace suite {

// Locals are declared in the order the resources are needed, so that they are released in reverse
// and the sandbox home goes last, also when a check fails.

void stdin_body_accepted() {
  const SandboxHome home = create_sandbox_home();
  LaunchCommand command = tav_command(home.path());
  command.args({"new-alarm", "test-id", "+1h"});
  command.stdin_bytes("stdin reminder body");
  const LaunchOutput output = run_tav(std::move(command));
  const std::string stderr_text = harness::decode_lossy(output.stderr_bytes);
  const std::string stdout_text = harness::decode_lossy(output.stdout_bytes);
  if (!output.status.success()) {
    harness::fail("expected success; status=" + render_status(output.status) + " stdout=" + stdout_text +
                  " stderr=" + stderr_text);
  }
  if (!contains(stderr_text, "NEW-ALARM-SCHEDULED")) {
    harness::fail("expected scheduled status; stderr=" + stderr_text);
  }
}

void message_file_body_accepted() {
  const SandboxHome home = create_sandbox_home();
  // Written before the seeding, so the file is in place when tav_command fills the home.
  const std::string message_file = platform::join_path(home.path(), "msg.txt");
  expect_ok(platform::write_file(message_file, "reminder from file\n"));
  LaunchCommand command = tav_command(home.path());
  command.args({"new-alarm", "test-id", "+1h", "--message-file"});
  command.arg(message_file);
  const LaunchOutput output = run_tav(std::move(command));
  const std::string stderr_text = harness::decode_lossy(output.stderr_bytes);
  if (!output.status.success()) {
    harness::fail("expected success; status=" + render_status(output.status) + " stderr=" + stderr_text);
  }
  if (!contains(stderr_text, "NEW-ALARM-SCHEDULED")) {
    harness::fail("expected scheduled status; stderr=" + stderr_text);
  }
}

void positional_mangled_body_rejected() {
  const SandboxHome home = create_sandbox_home();
  LaunchCommand command = tav_command(home.path());
  command.args({"new-alarm", "test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"});
  const LaunchOutput output = run_tav(std::move(command));
  const std::string stderr_text = harness::decode_lossy(output.stderr_bytes);
  if (output.status.success()) {
    harness::fail("expected non-zero exit; stderr=" + stderr_text);
  }
  if (!contains(stderr_text, "MSYS-mangled") && !contains(stderr_text, "NEW-ALARM-INVALID")) {
    harness::fail("expected rejection diagnostic; stderr=" + stderr_text);
  }
}

namespace {

// A registered integration case whose function name sits on one line of this file.
harness::TestDescriptor integration_case(std::string name, std::uint64_t line, std::uint64_t column,
                                         harness::StaticTestFn fn) {
  const std::uint64_t length = name.size();
  return harness::TestDescriptor{
      .name = std::move(name),
      .ignore = false,
      .ignore_message = std::nullopt,
      .source_path = "tests\\pellimo",
      .start_line = line,
      .start_col = column,
      .end_line = line,
      .end_col = column + length,
      .should_panic = {},
      .compile_fail = false,
      .build_only = false,
      .test_kind = harness::TestKind::integration,
      .test_fn = fn,
  };
}

// The positions point at the function names above; registry_test.cpp reads this file to keep them true.
const harness::TestDescriptor kRegistry[] = {
    integration_case("message_file_body_accepted", 36, 6, &harness::test_body<&message_file_body_accepted>),
    integration_case("positional_mangled_body_rejected", 54, 6,
                     &harness::test_body<&positional_mangled_body_rejected>),
    integration_case("stdin_body_accepted", 19, 6, &harness::test_body<&stdin_body_accepted>),
};

}  // namespace

std::span<const harness::TestDescriptor> registry() { return kRegistry; }

}  // namespace suite
