// Cases for the bazel tier: one passes, one fails on purpose with a home it seeded, one skips itself
// with a reason and one is ignored by its marker.
#include <iostream>

#include "harness/harness.hpp"
#include "harness/launch/sandbox.hpp"

TEST(passes) {}

TEST(fails_on_purpose) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  home.write("left/behind.txt", "kept for a look\n");
  std::cout << "what the case printed" << std::endl;
  harness::fail("this case fails on purpose\nwith a second line");
}

TEST(skips_itself) { harness::skip("needs a network"); }

TEST(ignored_by_its_marker, ignore("waits for a fix")) {}
