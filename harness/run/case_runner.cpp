#include "harness/run/case_runner.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "harness/core/parse_number.hpp"
#include "harness/core/bench.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/payload.hpp"
#include "harness/core/skip.hpp"
#include "harness/run/outcome_rules.hpp"
#include "harness/run/thread_end.hpp"

namespace harness {
namespace {

// The actions of the case running on this thread; accepting only from its start until they ran.
thread_local std::vector<std::function<void()>> t_end_actions;
thread_local bool t_accepting_end_actions = false;

PanicLocation location_of(const TestDescriptor& desc) {
  if (desc.source_path.empty()) return PanicLocation{"<unknown>", 0, 0};
  return PanicLocation{desc.source_path, desc.start_line, desc.start_col};
}

TestResult call_test_fn(const TestFn& fn) {
  if (auto f = std::get_if<StaticTestFn>(&fn)) return (*f)();
  if (auto f = std::get_if<StaticBenchFn>(&fn)) return run_bench_as_test(*f);
  if (auto f = std::get_if<DynTestFn>(&fn)) return (*f)();
  Bencher bencher(Bencher::Mode::single);
  return std::get<DynBenchFn>(fn)(bencher);
}

// The capture of one case: unless output goes straight to the console, a fresh buffer sits in this
// thread's slot from construction until end(), and take() hands over its bytes.
class CaseCapture {
 public:
  explicit CaseCapture(bool no_capture) {
    if (no_capture) return;
    buffer_ = std::make_shared<CaptureBuffer>();
    previous_ = install_capture(buffer_);
  }
  // Gives the slot back what it held before (nothing, except on the run loop's own thread).
  void end() {
    if (buffer_) install_capture(std::move(previous_));
  }
  // The captured bytes; empty without capture.
  std::string take() {
    if (!buffer_) return {};
    std::lock_guard lock(buffer_->mutex);
    return std::move(buffer_->bytes);
  }

 private:
  std::shared_ptr<CaptureBuffer> buffer_;
  std::shared_ptr<CaptureBuffer> previous_;
};

BodyEnd call_body(const TestDescriptor& desc) {
  TestResult result;
  try {
    result = call_test_fn(desc.test_fn);
  } catch (const CaseSkipped& skipped) {
    BodyEnd end;
    end.skipped = skipped.reason();
    return end;
  } catch (...) {
    CaughtPayload payload = report_caught_failure(std::current_exception());
    return BodyEnd{true, std::move(payload.text), std::move(payload.type_name), {}};
  }
  if (!result) return BodyEnd{};
  // A returned failure counts as a panic with that text; without a report nothing would say why the
  // case failed.
  write_panic_report(*result, fallback_location());
  return BodyEnd{true, std::move(result), {}, {}};
}

}  // namespace

bool at_case_thread_end(std::function<void()> action) {
  if (!t_accepting_end_actions) return false;
  t_end_actions.push_back(std::move(action));
  return true;
}

FinishedCase execute_case(const SelectedCase& selected, const CaseSettings& settings) {
  const TestDescriptor& desc = selected.desc;
  t_end_actions.clear();
  t_accepting_end_actions = true;
  FallbackLocationScope where(location_of(desc));
  AbandonScope abandon(settings.abandoned.get());

  CaseCapture capture(settings.no_capture);
  // Always measured (a CI document shows every case's time); the reports show it only with time limits.
  const auto started = std::chrono::steady_clock::now();

  const BodyEnd end = call_body(desc);

  const Duration wall_time = Duration::from_chrono(std::chrono::steady_clock::now() - started);
  std::optional<Duration> exec_time;
  if (settings.time_limits) exec_time = wall_time;
  capture.end();

  FinishedCase record{selected.case_id, desc, decide_outcome(desc, end), exec_time, {}, {}, {}};
  record.wall_time = wall_time;
  if (end.panicked) record.failure_text = end.payload_text;
  // The reports print an ignored case's reason from its descriptor.
  if (end.skipped) record.desc.ignore_message = end.skipped;
  apply_time_check(record.outcome, desc, settings.time_limits, exec_time);
  record.output = capture.take();
  return record;
}

FinishedCase measure_benchmark_case(const SelectedCase& selected, const CaseSettings& settings) {
  const TestDescriptor& desc = selected.desc;
  FallbackLocationScope where(location_of(desc));
  AbandonScope abandon(settings.abandoned.get());
  CaseCapture capture(settings.no_capture);

  std::optional<BenchSamples> samples;
  std::optional<std::string> skipped;
  std::optional<std::string> failure_text;
  bool failed = false;
  const auto started = std::chrono::steady_clock::now();
  try {
    BenchRun run;
    if (auto f = std::get_if<StaticBenchFn>(&desc.test_fn)) {
      run = run_benchmark(*f);
    } else if (auto g = std::get_if<DynBenchFn>(&desc.test_fn)) {
      Bencher bencher(Bencher::Mode::measure);
      run.result = (*g)(bencher);
      run.samples = bencher.summary();
    } else {
      // Not a benchmark function: run it once, as the benchmark list never holds one.
      run.result = call_test_fn(desc.test_fn);
    }
    if (run.result) {
      write_panic_report(*run.result, fallback_location());
      failure_text = run.result;
      failed = true;
    } else {
      samples = run.samples;
    }
  } catch (const CaseSkipped& skip) {
    skipped = skip.reason();
  } catch (...) {
    failure_text = report_caught_failure(std::current_exception()).text;
    failed = true;
  }
  const Duration wall_time = Duration::from_chrono(std::chrono::steady_clock::now() - started);
  capture.end();

  FinishedCase record{selected.case_id, desc, TestOutcome{}, std::nullopt, {}, {}, {}};
  record.wall_time = wall_time;
  if (failed) record.failure_text = std::move(failure_text);
  if (skipped) {
    record.outcome.kind = TestOutcome::ignored;
    record.desc.ignore_message = std::move(skipped);
  } else if (failed) {
    record.outcome.kind = TestOutcome::failed;
  } else {
    record.outcome.kind = TestOutcome::bench_result;
    record.outcome.bench = samples.value_or(BenchSamples{});
  }
  record.output = capture.take();
  return record;
}

FinishedCase ignored_record(const SelectedCase& selected) {
  return FinishedCase{selected.case_id, selected.desc, TestOutcome{TestOutcome::ignored, {}, {}}, std::nullopt,
                      {}, {}, {}};
}

void finish_case_thread(const TestDescriptor& desc) {
  t_accepting_end_actions = false;
  auto actions = std::move(t_end_actions);
  t_end_actions.clear();
  FallbackLocationScope where(location_of(desc));
  for (auto& action : actions) {
    try {
      action();
    } catch (...) {
      (void)report_caught_failure(std::current_exception());
      throw;
    }
  }
}

}  // namespace harness
