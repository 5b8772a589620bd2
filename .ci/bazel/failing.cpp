// Cases for the bazel tier: one passes, one fails on purpose.
#include "harness/harness.hpp"

TEST(passes) {}

TEST(fails_on_purpose) { harness::fail("this case fails on purpose"); }
