// Cases for the bazel tier: one passes, one fails on purpose with a home it seeded.
#include "harness/harness.hpp"
#include "harness/launch/sandbox.hpp"

TEST(passes) {}

TEST(fails_on_purpose) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  home.write("left/behind.txt", "kept for a look\n");
  harness::fail("this case fails on purpose");
}
