#pragma once
// Execution-time thresholds per test kind, and the classification of a time.

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"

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

// The thresholds for a kind (the fixed 60 s / 120 s for `unknown`).
ThresholdPair thresholds_for(const TimeLimits& limits, TestKind kind);
// time >= warn / time >= critical for the descriptor's kind.
bool is_warn(const TimeLimits& limits, TestKind kind, Duration time);
bool is_critical(const TimeLimits& limits, TestKind kind, Duration time);

}  // namespace harness
