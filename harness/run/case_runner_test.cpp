/*
 * Checks how a single case is run and recorded: its outcome, captured output, time, skip reason
 * and thread-end actions. Most tests build a case with one helper and pass it to another, which
 * executes it on a fresh thread and hands back the finished record. Benchmarks in measuring mode
 * and ignored records are made directly on the test's own thread. Capture slot, thread name and
 * registered end actions are all thread-local, so whatever depends on them has to happen on the
 * thread that runs the case.
 */
#include "harness/run/case_runner.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <thread>

#include "harness/core/bench.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/skip.hpp"
#include "harness/core/stdio_capture.hpp"
#include "harness/run/thread_end.hpp"

namespace harness {
namespace {

// Builds a case around `fn` with fixed values that the tests look for again: id 4 in the record,
// and position 3:5 in the report of a failure that carries no place of its own. The unit kind
// selects which time limits apply.
SelectedCase selected(TestFn fn, ShouldPanic should_panic = {}) {
  SelectedCase sc;
  sc.case_id = 4;
  sc.desc.name = "the_case";
  sc.desc.source_path = "tests\\cases";
  sc.desc.start_line = 3;
  sc.desc.start_col = 5;
  sc.desc.should_panic = std::move(should_panic);
  sc.desc.test_kind = TestKind::unit;
  sc.desc.test_fn = fn;
  return sc;
}

// Runs the case on a thread of its own, as the run loop does.
FinishedCase run_on_thread(const SelectedCase& sc, const CaseSettings& settings = {}) {
  FinishedCase record;
  // The name is set first because the report header takes it from the running thread. Joining
  // before the return is what makes it sound for the lambda to write `record` by reference.
  std::thread([&] {
    set_current_thread_name(sc.desc.name);
    record = execute_case(sc, settings);
  }).join();
  return record;
}

// The report header up to the thread id, and from the position on.
std::string header_start() { return "\nthread 'the_case' ("; }

TEST(RunCase, APassingCaseKeepsWhatItPrinted) {
  // print_out appends to the thread's buffer by itself; the std::cerr text gets there only through
  // the routed stream. Both share one buffer, so the output keeps the order of writing.
  route_standard_streams();
  const FinishedCase record = run_on_thread(selected(+[]() -> TestResult {
    print_out("to out\n");
    std::cerr << "to err\n";
    return std::nullopt;
  }));
  EXPECT_EQ(record.case_id, 4u);
  EXPECT_EQ(record.desc.name, "the_case");
  EXPECT_EQ(record.outcome.kind, TestOutcome::ok);
  EXPECT_EQ(record.output, "to out\nto err\n");
  // The clock runs for every case, but exec_time is filled only when the settings hold time
  // limits.
  EXPECT_FALSE(record.exec_time);
}

TEST(RunCase, EveryKindOfFailureIsCaughtAndReported) {
  // The first row expects no position, since fail() reports itself before the runner catches it.
  // The other rows are reported by the runner, at the descriptor's position.
  const struct {
    const char* what;
    StaticTestFn fn;
    std::string_view report_tail;
  } cases[] = {
      {"panic", +[]() -> TestResult { fail("checked and failed"); }, "checked and failed\n"},
      {"string", +[]() -> TestResult { throw std::string("a thrown string"); },
       "panicked at tests\\cases:3:5:\na thrown string\n"},
      {"exception", +[]() -> TestResult { throw std::logic_error("logic broke"); },
       "panicked at tests\\cases:3:5:\nlogic broke\n"},
      {"non-text", +[]() -> TestResult { throw 42; }, "panicked at tests\\cases:3:5:\n<non-text panic payload>\n"},
      {"returned", +[]() -> TestResult { return std::string("returned failure"); },
       "panicked at tests\\cases:3:5:\nreturned failure\n"},
  };
  for (const auto& c : cases) {
    const FinishedCase record = run_on_thread(selected(c.fn));
    EXPECT_EQ(record.outcome.kind, TestOutcome::failed) << c.what;
    // rfind with start 0 can match only at the very beginning, so nothing may precede the header.
    EXPECT_EQ(record.output.rfind(header_start(), 0), 0u) << c.what << ": " << record.output;
    EXPECT_NE(record.output.find(c.report_tail), std::string::npos) << c.what << ": " << record.output;
  }
}

// An expected message is matched as a part of the payload text: "a boom" contains "boom" and
// passes, "no boom" lacks "x" and fails with both explained. A thrown int has no text to search,
// so the message names its type instead.
TEST(RunCase, PayloadsMeetTheFailureExpectation) {
  const FinishedCase text = run_on_thread(
      selected(+[]() -> TestResult { throw std::string("a boom"); }, ShouldPanic{ShouldPanic::yes_with_message, "boom"}));
  EXPECT_EQ(text.outcome.kind, TestOutcome::ok);

  const FinishedCase returned = run_on_thread(
      selected(+[]() -> TestResult { return std::string("no boom"); }, ShouldPanic{ShouldPanic::yes_with_message, "x"}));
  EXPECT_EQ(returned.outcome.kind, TestOutcome::failed_with_message);
  EXPECT_NE(returned.outcome.message.find("panic message: \"no boom\""), std::string::npos);

  const FinishedCase number = run_on_thread(
      selected(+[]() -> TestResult { throw 7; }, ShouldPanic{ShouldPanic::yes_with_message, "x"}));
  EXPECT_NE(number.outcome.message.find("found non-string value: `int`"), std::string::npos);
}

TEST(RunCase, NoCaptureLeavesTheOutputEmptyAndReportsToStandardError) {
  testing::internal::CaptureStderr();
  // With no_capture no buffer is installed, so the report falls through to standard error.
  const FinishedCase record = run_on_thread(selected(+[]() -> TestResult { fail("straight out"); }), {true, {}, nullptr});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(record.outcome.kind, TestOutcome::failed);
  EXPECT_EQ(record.output, "");
  EXPECT_NE(err.find("\nthread 'the_case' ("), std::string::npos) << err;
  EXPECT_NE(err.find("straight out\n"), std::string::npos) << err;
}

TEST(RunCase, TimeIsMeasuredOnlyWithTimeLimitsAndChecked) {
  TimeLimits limits;
  limits.fail_on_critical = true;  // unit thresholds of zero: any time is critical
  const FinishedCase passed = run_on_thread(selected(+[]() -> TestResult { return std::nullopt; }), {false, limits, nullptr});
  ASSERT_TRUE(passed.exec_time);
  EXPECT_EQ(passed.outcome.kind, TestOutcome::time_limit_exceeded);

  // A case that failed by itself stays `failed` even though its time is over the limit too; the
  // time check does not replace that outcome.
  const FinishedCase failed = run_on_thread(selected(+[]() -> TestResult { throw 1; }), {false, limits, nullptr});
  ASSERT_TRUE(failed.exec_time);
  EXPECT_EQ(failed.outcome.kind, TestOutcome::failed);
}

TEST(RunCase, ABenchmarkRunAsATestRunsItsBodyOnce) {
  // Static, because a lambda has to be captureless to convert to a plain function pointer.
  static int calls;
  calls = 0;
  const FinishedCase record = run_on_thread(selected(StaticBenchFn{+[](Bencher& b) -> TestResult {
    b.iter([] { ++calls; });
    return std::nullopt;
  }}));
  EXPECT_EQ(record.outcome.kind, TestOutcome::ok);
  EXPECT_EQ(calls, 1);
}

TEST(RunBenchmarkCase, MeasuresOrFails) {
  const FinishedCase measured = measure_benchmark_case(selected(StaticBenchFn{+[](Bencher& b) -> TestResult {
                                                     b.iter([] { return 1 + 1; });
                                                     return std::nullopt;
                                                   }}),
                                                   {});
  EXPECT_EQ(measured.outcome.kind, TestOutcome::bench_result);
  EXPECT_GT(measured.outcome.bench.sum, 0.0);

  // A body that never calls iter() is still a benchmark result, with all statistics zero, not a
  // failure.
  const FinishedCase unmeasured =
      measure_benchmark_case(selected(StaticBenchFn{+[](Bencher&) -> TestResult { return std::nullopt; }}), {});
  EXPECT_EQ(unmeasured.outcome.kind, TestOutcome::bench_result);
  EXPECT_EQ(unmeasured.outcome.bench.median, 0.0);

  const FinishedCase failed =
      measure_benchmark_case(selected(StaticBenchFn{+[](Bencher&) -> TestResult { fail("bench broke"); }}), {});
  EXPECT_EQ(failed.outcome.kind, TestOutcome::failed);
  EXPECT_NE(failed.output.find("bench broke\n"), std::string::npos);
}

// A skip ends the case as ignored with its reason, whatever the case expected, and is no failure.
TEST(RunCase, ASkipIsAnIgnoredCaseWithItsReason) {
  const TestFn skipping = +[]() -> TestResult {
    print_out("before the skip\n");
    skip("needs GNU sort");
  };
  // Under ShouldPanic::yes an ordinary end without a panic would count as a failure, so the second
  // round shows that the skip is decided before the expectation.
  for (const ShouldPanic& expectation : {ShouldPanic{}, ShouldPanic{ShouldPanic::yes, {}}}) {
    const FinishedCase record = run_on_thread(selected(skipping, expectation));
    EXPECT_EQ(record.outcome.kind, TestOutcome::ignored);
    EXPECT_EQ(record.desc.ignore_message, "needs GNU sort");
    EXPECT_EQ(record.output, "before the skip\n");  // no panic report
  }
  // Measuring mode has its own catch for skips, hence the separate check.
  const FinishedCase bench = measure_benchmark_case(
      selected(StaticBenchFn{+[](Bencher&) -> TestResult { skip("no data set"); }}), {});
  EXPECT_EQ(bench.outcome.kind, TestOutcome::ignored);
  EXPECT_EQ(bench.desc.ignore_message, "no data set");
}

TEST(IgnoredRecord, HasNoTimeAndNoOutput) {
  // The body is never called; the record is filled from the descriptor alone.
  const FinishedCase record = ignored_record(selected(+[]() -> TestResult { return std::nullopt; }));
  EXPECT_EQ(record.outcome.kind, TestOutcome::ignored);
  EXPECT_EQ(record.case_id, 4u);
  EXPECT_FALSE(record.exec_time);
  EXPECT_EQ(record.output, "");
}

TEST(ThreadEndActions, RunAfterTheCaseInOrderAndTheFirstFailureLeaves) {
  EXPECT_FALSE(at_case_thread_end([] {}));  // no case is running here

  static std::string trail;
  trail.clear();
  const SelectedCase sc = selected(+[]() -> TestResult {
    at_case_thread_end([] { trail += "a"; });
    at_case_thread_end([] { fail("cleanup broke"); });
    at_case_thread_end([] { trail += "c"; });
    return std::nullopt;
  });
  bool thrown = false;
  // Both calls share one thread because the actions wait in thread-local storage between them.
  std::thread([&] {
    const FinishedCase record = execute_case(sc, {});
    trail += record.outcome.kind == TestOutcome::ok ? "ok," : "not-ok,";
    // The case's capture has already ended here, so the failing action's report goes to standard
    // error and is swallowed.
    testing::internal::CaptureStderr();
    try {
      finish_case_thread(sc.desc);
    } catch (const Panic&) {
      thrown = true;
    }
    testing::internal::GetCapturedStderr();
    // finish_case_thread stops accepting before it runs the actions, so a later registration is
    // refused even after a failure.
    EXPECT_FALSE(at_case_thread_end([] {}));
  }).join();
  EXPECT_TRUE(thrown);
  // "ok," is added once the case has returned, then the first action adds "a", the second throws,
  // and "c" is never reached.
  EXPECT_EQ(trail, "ok,a");
}

}  // namespace
}  // namespace harness
