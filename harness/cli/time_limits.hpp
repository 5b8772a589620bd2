#pragma once
// Execution-time thresholds per test kind, read from the environment, and the classification of a time.

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
#include "harness/core/env.hpp"

namespace harness {

// Warn and critical execution times for one test kind.
struct ThresholdPair {
  Duration warn;
  Duration critical;  // never less than warn

  friend bool operator==(const ThresholdPair&, const ThresholdPair&) = default;
};

// The thresholds per stored kind (`unknown` has fixed ones); present in RunOptions with the time flags.
struct TimeLimits {
  bool fail_on_critical = false;
  ThresholdPair unit;
  ThresholdPair integration;
  ThresholdPair doc;

  friend bool operator==(const TimeLimits&, const TimeLimits&) = default;
};

// Reads TEST_TIME_UNIT, TEST_TIME_INTEGRATION, TEST_TIME_DOCTEST in that order over the defaults.
// A malformed value is a panic of the harness (harness::fail) with the exact message.
TimeLimits read_time_limits(bool fail_on_critical, const EnvLookup& env);

// The thresholds for a kind (the fixed 60 s / 120 s for `unknown`).
ThresholdPair thresholds_for(const TimeLimits& limits, TestKind kind);
// time >= warn / time >= critical for the descriptor's kind.
bool is_warn(const TimeLimits& limits, TestKind kind, Duration time);
bool is_critical(const TimeLimits& limits, TestKind kind, Duration time);

}  // namespace harness
