#pragma once
// The execution-time thresholds as the environment sets them.

#include "harness/core/env_lookup.hpp"
#include "harness/core/time_limits.hpp"

namespace harness {

// Reads TEST_TIME_UNIT, TEST_TIME_INTEGRATION, TEST_TIME_DOCTEST in that order over the defaults.
// A malformed value is a panic of the harness (harness::fail) with the exact message.
TimeLimits read_time_limits(bool fail_on_critical, const EnvLookup& env);

}  // namespace harness
