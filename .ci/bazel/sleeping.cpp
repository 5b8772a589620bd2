// A case for the bazel tier that outlives the runner's time limit.
#include <chrono>
#include <thread>

#include "harness/harness.hpp"

TEST(sleeps_past_the_limit) { std::this_thread::sleep_for(std::chrono::seconds(60)); }
