#pragma once
// How a case ended, and the record a finished case hands to the run loop.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"

namespace harness {

// Statistics of a measured benchmark, in nanoseconds per iteration.
struct BenchSamples {
  double median = 0;      // median of the per-iteration samples
  double deviation = 0;   // maximum minus minimum
  double sum = 0;         // sum of the per-iteration samples
  std::uint64_t mb_per_second = 0;  // throughput, 0 when none was set
};

struct TestOutcome {
  enum Kind { ok, failed, failed_with_message, ignored, time_limit_exceeded, bench_result };
  Kind kind = ok;
  std::string message;  // for failed_with_message
  BenchSamples bench;   // for bench_result

  bool is_failure() const { return kind == failed || kind == failed_with_message || kind == time_limit_exceeded; }
};

struct FinishedCase {
  std::size_t case_id = 0;
  TestDescriptor desc;
  TestOutcome outcome;
  std::optional<Duration> exec_time;  // present only when time limits are on
  std::string output;                 // captured bytes, never decoded here
  Duration wall_time{};               // how long the body ran, always measured (zero for a case not run)
  // The text of the failure that ended the body (a panic's message, a returned failure), when it was text.
  std::optional<std::string> failure_text;
};

}  // namespace harness
