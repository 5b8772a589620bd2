#pragma once
// How the end of a case body, its failure expectation and its time decide its outcome.

#include <optional>
#include <string>
#include <string_view>

#include "harness/core/time_limits.hpp"
#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
#include "harness/core/outcome.hpp"

namespace harness {

// How a case body ended.
struct BodyEnd {
  bool panicked = false;                    // by a panic, a thrown value, or a returned failure text
  std::optional<std::string> payload_text;  // the payload when it is text
  std::string payload_type;                 // an identifier of the payload's type when it is not text
  std::optional<std::string> skipped;       // the reason, when the body called harness::skip
};

// The outcome by the descriptor's should_panic and how the body ended (before the time check); a
// skipped body is `ignored`, whatever it expected.
TestOutcome decide_outcome(const TestDescriptor& desc, const BodyEnd& end);

// Turns an `ok` into `time_limit_exceeded` when the limits fail on critical times and `exec_time` is
// at least the critical threshold of the descriptor's kind. Any other outcome is left as it is.
void apply_time_check(TestOutcome& outcome, const TestDescriptor& desc,
                      const std::optional<TimeLimits>& limits, const std::optional<Duration>& exec_time);

// Once a case's thread-end actions have run: an `ok` whose actions failed (the thread's end panicked)
// becomes failed_with_message "panicked after reporting success".
void apply_join(TestOutcome& outcome, bool thread_panicked);

}  // namespace harness
