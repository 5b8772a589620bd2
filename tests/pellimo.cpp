// The intake suite: three cases of how `tav new-alarm` takes in the body of a new reminder.
#include "tests/pellimo.hpp"

#include <string>

#include "harness/harness.hpp"
#include "harness/launch/expect.hpp"
#include "harness/text/utf8.hpp"
#include "platform/fs.hpp"
#include "tests/tav_command.hpp"

namespace suite {

// Each marker registers its case at its own position ("tests\pellimo", its line, its name's column):
// the marker stands in place of the function's return type, so each position points at the case's name.
// Locals are declared in the order the resources are needed, so that they are released in reverse
// and the sandbox home goes last, also when a check fails.

TEST(stdin_body_accepted, kind(integration)) {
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

TEST(message_file_body_accepted, kind(integration)) {
  const SandboxHome home = create_sandbox_home();
  // Written before the seeding, so the file is in place when tav_command fills the home.
  const std::string message_file = platform::join_path(home.path(), "msg.txt");
  harness::expect_ok(platform::write_file(message_file, "reminder from file\n"));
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

TEST(positional_mangled_body_rejected, kind(integration)) {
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

std::span<const harness::TestDescriptor> registry() { return harness::registered_cases(); }

}  // namespace suite
