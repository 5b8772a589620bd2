#include "harness/run/run_loop.hpp"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/run/case_runner.hpp"
#include "harness/run/channel.hpp"
#include "harness/run/outcome_rules.hpp"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;
using IoStatus = platform::Status;

// The system's text and its code, as the spawn failure message quotes them.
std::string error_text(const platform::Error& error) {
  if (error.code == 0) return error.message;
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

// The loop waits for exactly one record per launched case, so a case that could not send one would
// hang the run; running out of memory here ends the process through the terminate safeguard instead.
void execute_and_send(const SelectedCase& selected, const CaseSettings& settings,
                      Channel<FinishedCase>& channel) noexcept {
  channel.send(execute_case(selected, settings));
}

// A case run on the run loop's own thread, because no thread could be created for it: it gets the
// outcome a thread of its own would give it, its thread-end actions included (a failing one turns a
// pass into "panicked after reporting success", as the join would), and its panic reports name it.
void execute_on_loop_thread(const SelectedCase& selected, const CaseSettings& settings,
                            Channel<FinishedCase>& channel) noexcept {
  const std::string loop_thread_name = current_thread_name();
  set_current_thread_name(selected.desc.name);
  FinishedCase record = execute_case(selected, settings);
  bool ended_by_panic = false;
  try {
    finish_case_thread(selected.desc);
  } catch (...) {
    ended_by_panic = true;  // reported when it failed
  }
  set_current_thread_name(loop_thread_name);
  apply_join(record.outcome, ended_by_panic);
  channel.send(std::move(record));
}

class RunLoop {
 public:
  RunLoop(const RunOptions& options, const LoopSettings& settings, Reporter& reporter, RunTally& tally)
      : settings_(settings),
        reporter_(reporter),
        tally_(tally),
        case_settings_(std::make_shared<const CaseSettings>(CaseSettings{options.no_capture, options.time_limits})),
        force_ignore_(!options.run_test_cases),
        fail_fast_(options.fail_fast),
        stack_size_(settings.stack_size != 0 ? settings.stack_size : case_stack_size()),
        channel_(std::make_shared<Channel<FinishedCase>>()) {
    if (!settings_.spawn) settings_.spawn = &platform::spawn_thread;
  }

  IoStatus execute_serially(std::vector<SelectedCase> tests);
  IoStatus execute_in_parallel(std::vector<SelectedCase> tests);
  IoStatus measure_benchmarks(std::vector<SelectedCase> benchmarks);
  // True once a stop was requested from outside; remembered, so the run ends without its finish.
  bool cancelled() {
    if (!cancelled_ && settings_.stop_requested && settings_.stop_requested()) cancelled_ = true;
    return cancelled_;
  }

 private:
  struct Running {
    TestDescriptor desc;  // for the long-running notice
    std::optional<platform::Thread> thread;
  };

  std::optional<platform::Thread> launch(SelectedCase selected);
  IoStatus report(FinishedCase record);

  LoopSettings settings_;
  Reporter& reporter_;
  RunTally& tally_;
  std::shared_ptr<const CaseSettings> case_settings_;
  bool force_ignore_;
  bool fail_fast_;
  std::size_t stack_size_;
  // Shared with every case thread, so that a thread abandoned by a stop can still send into it.
  std::shared_ptr<Channel<FinishedCase>> channel_;
  bool stopped_ = false;
  bool cancelled_ = false;
};

// Every launched case sends exactly one record into the channel, also when it is settled at once.
std::optional<platform::Thread> RunLoop::launch(SelectedCase selected) {
  if (force_ignore_ || selected.desc.ignore) {
    channel_->send(ignored_record(selected));
    return std::nullopt;
  }
  auto job = std::make_shared<const SelectedCase>(std::move(selected));
  auto spawned = settings_.spawn(job->desc.name, stack_size_, [job, channel = channel_, settings = case_settings_] {
    set_current_thread_name(job->desc.name);
    execute_and_send(*job, *settings, *channel);
    // A failure here ends the thread by panicking, which the join reports.
    finish_case_thread(job->desc);
  });
  if (spawned) return std::move(spawned.value());
  if (spawned.error().kind == platform::ErrorKind::would_block) {
    // Out of threads: the run-loop thread runs the case itself, and there is nothing to join.
    execute_on_loop_thread(*job, *case_settings_, *channel_);
    return std::nullopt;
  }
  fail("failed to spawn thread to run test: " + error_text(spawned.error()));
}

// The reporter with the tally as it was, then the tally.
IoStatus RunLoop::report(FinishedCase record) {
  if (auto error = reporter_.test_result(record.desc, record.outcome, record.exec_time, record.output, tally_)) {
    return error;
  }
  if (fail_fast_ && record.outcome.is_failure()) stopped_ = true;
  tally_.record(std::move(record.desc), record.outcome, std::move(record.output));
  return std::nullopt;
}

IoStatus RunLoop::execute_serially(std::vector<SelectedCase> tests) {
  for (auto& selected : tests) {
    if (stopped_ || cancelled()) break;
    if (auto error = reporter_.test_start(selected.desc)) return error;
    std::optional<platform::Thread> thread = launch(std::move(selected));
    // The thread sends its record before it ends, so joining it first leaves the record waiting in
    // the channel: the loop sleeps once per case (in the join) rather than twice.
    const bool ended_by_panic = thread && thread->join();
    FinishedCase record = channel_->receive();
    // A case ended by the stop (its child killed, its home removed) did not fail on its own.
    if (cancelled()) break;
    if (thread) apply_join(record.outcome, ended_by_panic);
    if (auto error = report(std::move(record))) return error;
  }
  return std::nullopt;
}

IoStatus RunLoop::execute_in_parallel(std::vector<SelectedCase> tests) {
  // The waiting cases are tests[next..], in run order; a second queue would hold a second copy of them.
  std::size_t next = 0;
  std::unordered_map<std::size_t, Running> running;
  WatchList watch;

  while (!stopped_ && !cancelled() && (next < tests.size() || !running.empty())) {
    while (running.size() < settings_.level && next < tests.size() && !cancelled()) {
      SelectedCase& selected = tests[next++];
      const auto deadline = Clock::now() + settings_.long_running_after;
      if (auto error = reporter_.test_start(selected.desc)) return error;
      const std::size_t id = selected.case_id;
      TestDescriptor desc = selected.desc;
      std::optional<platform::Thread> thread = launch(std::move(selected));
      running.emplace(id, Running{std::move(desc), std::move(thread)});
      watch.push(id, deadline);
    }

    std::optional<FinishedCase> record;
    while (!record) {
      const auto deadline = watch.next_deadline();
      record = deadline ? channel_->receive_until(*deadline) : channel_->receive();
      // Collected cases are no longer running, so their entries leave the list without a notice.
      for (std::size_t id : watch.take_due(Clock::now())) {
        auto it = running.find(id);
        if (it == running.end()) continue;
        if (auto error = reporter_.long_running(it->second.desc)) return error;
      }
    }

    if (cancelled()) break;
    std::optional<platform::Thread> thread;
    if (auto it = running.find(record->case_id); it != running.end()) {
      thread = std::move(it->second.thread);
      running.erase(it);
    }
    if (thread) apply_join(record->outcome, thread->join());
    if (auto error = report(std::move(*record))) return error;
  }
  // Whatever still runs after a stop is abandoned: the threads' destructors detach them.
  return std::nullopt;
}

IoStatus RunLoop::measure_benchmarks(std::vector<SelectedCase> benchmarks) {
  for (auto& selected : benchmarks) {
    if (stopped_ || cancelled()) break;
    if (auto error = reporter_.test_start(selected.desc)) return error;
    FinishedCase record =
        selected.desc.ignore ? ignored_record(selected) : measure_benchmark_case(selected, *case_settings_);
    if (auto error = report(std::move(record))) return error;
  }
  return std::nullopt;
}

}  // namespace

platform::Result<bool> execute_run(PreparedRun prepared, const RunOptions& options, const LoopSettings& settings,
                                   Reporter& reporter, RunTally& tally, Clock::time_point started) {
  RunLoop loop(options, settings, reporter, tally);

  tally.show_output = options.show_output;
  tally.filtered_out = prepared.filtered_out;
  tally.total = prepared.tests.size() + prepared.benchmarks.size();
  // Most cases pass: room for all of them at once, so that growing the list never holds two copies.
  tally.successes.reserve(prepared.tests.size());
  if (auto error = reporter.run_start(tally.total, prepared.seed)) return *error;

  IoStatus status = settings.level <= 1 ? loop.execute_serially(std::move(prepared.tests))
                                        : loop.execute_in_parallel(std::move(prepared.tests));
  if (status) return *status;
  if (auto error = loop.measure_benchmarks(std::move(prepared.benchmarks))) return *error;
  if (loop.cancelled()) return false;

  tally.elapsed = Duration::from_chrono(Clock::now() - started);
  return reporter.run_finish(tally);
}

}  // namespace harness
