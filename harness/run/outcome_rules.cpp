/*
 * Decides a case's outcome in stages: decide_outcome gives the first verdict from the body's end
 * and the expectation, then apply_time_check and apply_join may turn a pass into a failure. Both
 * leave a verdict other than `ok` alone, so the first failure found keeps its kind and message.
 */
#include "harness/run/outcome_rules.hpp"

#include "harness/text/quote.hpp"

namespace harness {
namespace {

TestOutcome failed_with(std::string message) {
  TestOutcome outcome;
  outcome.kind = TestOutcome::failed_with_message;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

TestOutcome decide_outcome(const TestDescriptor& desc, const BodyEnd& end) {
  // Tested before the expectation, so a skipped case that should panic is not reported as one that
  // failed to.
  if (end.skipped) return TestOutcome{TestOutcome::ignored, {}, {}};
  const ShouldPanic& expect = desc.should_panic;
  if (expect.mode == ShouldPanic::no) {
    return TestOutcome{end.panicked ? TestOutcome::failed : TestOutcome::ok, {}, {}};
  }
  if (!end.panicked) {
    std::string message = "test did not panic as expected";
    if (!desc.source_path.empty()) {
      message += " at " + desc.source_path + ':' + std::to_string(desc.start_line) + ':' +
                 std::to_string(desc.start_col);
    }
    return failed_with(std::move(message));
  }
  if (expect.mode == ShouldPanic::yes) return TestOutcome{};
  // Comes before the search because that dereferences the text; a non-text payload therefore fails
  // even when the expected substring is empty.
  if (!end.payload_text) {
    return failed_with("expected panic with string value,\n found non-string value: `" + end.payload_type +
                       "`\n     expected substring: " + quote_for_panic_check(expect.expected));
  }
  // The match is a case-sensitive substring search: "oo" accepts "boom", "Boom" does not, and an
  // empty expectation accepts any text.
  if (end.payload_text->find(expect.expected) != std::string::npos) return TestOutcome{};
  return failed_with("panic did not contain expected string\n      panic message: " + quote_for_panic_check(*end.payload_text) +
                     "\n expected substring: " + quote_for_panic_check(expect.expected));
}

void apply_time_check(TestOutcome& outcome, const TestDescriptor& desc,
                      const std::optional<TimeLimits>& limits, const std::optional<Duration>& exec_time) {
  if (outcome.kind != TestOutcome::ok || !limits || !limits->fail_on_critical || !exec_time) return;
  if (is_critical(*limits, desc.test_kind, *exec_time)) outcome = TestOutcome{TestOutcome::time_limit_exceeded, {}, {}};
}

void apply_join(TestOutcome& outcome, bool thread_panicked) {
  if (thread_panicked && outcome.kind == TestOutcome::ok) outcome = failed_with("panicked after reporting success");
}

}  // namespace harness
