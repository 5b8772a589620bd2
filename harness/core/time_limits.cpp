#include "harness/core/time_limits.hpp"

namespace harness {

ThresholdPair thresholds_for(const TimeLimits& limits, TestKind kind) {
  switch (kind) {
    case TestKind::unit:
      return limits.unit;
    case TestKind::integration:
      return limits.integration;
    case TestKind::doc:
      return limits.doc;
    case TestKind::unknown:
      break;
  }
  // Tests of no known kind get generous fixed limits that no setting changes.
  return {Duration{60, 0}, Duration{120, 0}};
}

bool is_warn(const TimeLimits& limits, TestKind kind, Duration time) {
  return time >= thresholds_for(limits, kind).warn;
}

bool is_critical(const TimeLimits& limits, TestKind kind, Duration time) {
  return time >= thresholds_for(limits, kind).critical;
}

}  // namespace harness
