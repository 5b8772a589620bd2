// Cases for the bazel tier: one passes, the other hangs in a child process it launched until the
// run's deadline, a little before the runner's time limit, ends the shard. Its child records the case's
// home in the directory HANG_RECORD names, so that the tier can see that nothing was left behind.
#include <cstdlib>

#include "harness/harness.hpp"
#include "harness/launch/launch.hpp"
#include "harness/launch/sandbox.hpp"

TEST(passes) {}

TEST(hangs_in_a_child) {
  const char* record = std::getenv("HANG_RECORD");
  if (record == nullptr) harness::fail("HANG_RECORD names no directory");
  const harness::SandboxHome home = harness::create_sandbox_home();
  home.write("seed.txt", "in the home of a hanging case\n");
  // The shell writes the record, then becomes a long sleep: the launch waits for it with no limit.
  harness::LaunchCommand child("/bin/sh");
  child.args({"-c", "echo \"$1\" >\"$2/home\"; exec sleep 300",
              "hang", home.path(), record});
  (void)child.run_or_fail();
}
