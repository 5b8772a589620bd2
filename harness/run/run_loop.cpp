#include "harness/run/run_loop.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/stdio_capture.hpp"
#include "harness/report/format_number.hpp"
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

// Runs the case, then the actions it left for its thread's end, on the calling thread, and sends its
// record as the last step: a failing action turns a pass into "panicked after reporting success".
// Settling that here rather than at the join gives a case run on the loop's own thread (no thread could
// be created) the same outcome as one on a thread of its own.
// The loop waits for exactly one record per launched case, so a case that could not send one would
// hang the run; running out of memory here ends the process through the terminate safeguard instead.
void execute_and_send(const SelectedCase& selected, const CaseSettings& settings,
                      Channel<FinishedCase>& channel) noexcept {
  FinishedCase record = execute_case(selected, settings);
  bool ended_by_panic = false;
  try {
    AbandonScope abandon(settings.abandoned.get());
    finish_case_thread(selected.desc);
  } catch (...) {
    ended_by_panic = true;  // reported when it failed
  }
  apply_join(record.outcome, ended_by_panic);
  channel.send(std::move(record));
}

class RunLoop {
 public:
  RunLoop(const RunOptions& options, const LoopSettings& settings, Reporter& reporter, RunTally& tally)
      : settings_(settings),
        reporter_(reporter),
        tally_(tally),
        abandoned_(std::make_shared<std::atomic<bool>>(false)),
        case_settings_(
            std::make_shared<const CaseSettings>(CaseSettings{options.no_capture, options.time_limits, abandoned_})),
        force_ignore_(!options.run_test_cases),
        fail_fast_(options.fail_fast),
        stack_size_(settings.stack_size != 0 ? settings.stack_size : kDefaultCaseStack),
        channel_(std::make_shared<Channel<FinishedCase>>()) {
    if (!settings_.spawn) settings_.spawn = &platform::spawn_thread;
  }

  IoStatus execute_serially(std::vector<SelectedCase> tests);
  IoStatus execute_in_parallel(std::vector<SelectedCase> tests);
  IoStatus measure_benchmarks(std::vector<SelectedCase> benchmarks);
  // From now on nothing of the cases still running is printed: the run has stopped early.
  void abandon_running_cases() { abandoned_->store(true); }
  // True once a stop was requested from outside; remembered, so the run ends without its finish.
  bool cancelled() {
    if (!cancelled_ && settings_.stop_requested && settings_.stop_requested()) cancelled_ = true;
    return cancelled_;
  }
  // True once the run's deadline has passed; remembered.
  bool past_deadline() {
    if (!past_deadline_ && settings_.deadline && Clock::now() >= *settings_.deadline) past_deadline_ = true;
    return past_deadline_;
  }
  // The cases the deadline found running, as failed records, and what it ended.
  std::vector<FinishedCase> overdue_records() const;
  const DeadlineStop& deadline_stop() const { return deadline_stop_; }
  // Whether the deadline stopped the run (not whether it has passed since).
  bool stopped_by_deadline() const { return past_deadline_; }
  IoStatus report_overdue(FinishedCase record) { return report(std::move(record)); }

 private:
  // The cases of a run, shared with their threads, so that none of them is copied to be launched and a
  // thread abandoned by a stop can still read its own.
  using Cases = std::shared_ptr<const std::vector<SelectedCase>>;

  struct Running {
    std::size_t index;  // into the cases
    std::optional<platform::Thread> thread;
    Clock::time_point started;
  };

  // Notes a case the deadline found running.
  void overdue(const Cases& cases, std::size_t index, Clock::time_point started);

  std::optional<platform::Thread> launch(const Cases& cases, std::size_t index);
  IoStatus report(FinishedCase record);

  LoopSettings settings_;
  Reporter& reporter_;
  RunTally& tally_;
  std::shared_ptr<std::atomic<bool>> abandoned_;
  std::shared_ptr<const CaseSettings> case_settings_;
  bool force_ignore_;
  bool fail_fast_;
  std::size_t stack_size_;
  // Shared with every case thread, so that a thread abandoned by a stop can still send into it.
  std::shared_ptr<Channel<FinishedCase>> channel_;
  bool stopped_ = false;
  bool cancelled_ = false;
  bool past_deadline_ = false;
  DeadlineStop deadline_stop_;
  std::vector<SelectedCase> overdue_cases_;
};

void RunLoop::overdue(const Cases& cases, std::size_t index, Clock::time_point started) {
  const SelectedCase& selected = (*cases)[index];
  deadline_stop_.running.push_back(OverdueCase{selected.desc.name, Clock::now() - started});
  overdue_cases_.push_back(selected);
}

std::vector<FinishedCase> RunLoop::overdue_records() const {
  std::vector<FinishedCase> records;
  for (std::size_t i = 0; i < overdue_cases_.size(); ++i) {
    const SelectedCase& selected = overdue_cases_[i];
    const Duration ran = Duration::from_chrono(deadline_stop_.running[i].ran);
    std::string message = "the run's deadline passed while this case ran (for " +
                          format_fixed(static_cast<double>(ran.secs) + ran.nanos / 1e9, 2) +
                          " s): it was ended, its launches and homes with it";
    records.push_back(FinishedCase{selected.case_id, selected.desc,
                                   TestOutcome{TestOutcome::failed_with_message, std::move(message), {}},
                                   std::nullopt, {}, ran, std::nullopt});
  }
  return records;
}

// Every launched case sends exactly one record into the channel, also when it is settled at once.
std::optional<platform::Thread> RunLoop::launch(const Cases& cases, std::size_t index) {
  const SelectedCase& selected = (*cases)[index];
  if (force_ignore_ || selected.desc.ignore) {
    channel_->send(ignored_record(selected));
    return std::nullopt;
  }
  // The case's prints through the standard streams land in its capture, when the program has them.
  route_standard_streams_in_use();
  auto spawned = settings_.spawn(selected.desc.name, stack_size_,
                                 [cases, index, channel = channel_, settings = case_settings_] {
                                   const SelectedCase& job = (*cases)[index];
                                   set_current_thread_name(job.desc.name);
                                   execute_and_send(job, *settings, *channel);
                                 });
  if (spawned) return std::move(spawned.value());
  if (spawned.error().kind == platform::ErrorKind::would_block) {
    // Out of threads: the run-loop thread runs the case itself, and there is nothing to join. It keeps
    // its own name, so the case's panic reports name the thread they really ran on ("main").
    execute_and_send(selected, *case_settings_, *channel_);
    return std::nullopt;
  }
  fail("failed to spawn thread to run test: " + error_text(spawned.error()));
}

// The reporter with the tally as it was, then the tally.
IoStatus RunLoop::report(FinishedCase record) {
  if (auto error = reporter_.test_result(record, tally_)) return error;
  if (fail_fast_ && record.outcome.is_failure()) stopped_ = true;
  tally_.record(std::move(record.desc), record.outcome, std::move(record.output));
  return std::nullopt;
}

IoStatus RunLoop::execute_serially(std::vector<SelectedCase> tests) {
  const Cases cases = std::make_shared<const std::vector<SelectedCase>>(std::move(tests));
  std::size_t index = 0;
  for (; index < cases->size(); ++index) {
    if (stopped_ || cancelled() || past_deadline()) break;
    if (auto error = reporter_.test_start((*cases)[index].desc)) return error;
    const Clock::time_point started = Clock::now();
    std::optional<platform::Thread> thread = launch(cases, index);
    std::optional<FinishedCase> received;
    if (settings_.deadline) {
      // The record, or the deadline; a case still running then is left to the shutdown (its thread
      // is detached).
      received = channel_->receive_until(*settings_.deadline);
      if (!received) {
        past_deadline_ = true;
        overdue(cases, index++, started);
        break;
      }
      if (thread) (void)thread->join();
    } else {
      // The thread sends its record before it ends, so joining it first leaves the record waiting in
      // the channel: the loop sleeps once per case (in the join) rather than twice. The thread settled
      // its own end before it sent the record (execute_and_send), so the join only waits for it to go.
      if (thread) (void)thread->join();
      received = channel_->receive();
    }
    FinishedCase record = std::move(*received);
    // A case ended by the stop (its child killed, its home removed) did not fail on its own.
    if (cancelled()) break;
    if (auto error = report(std::move(record))) return error;
  }
  if (past_deadline_) deadline_stop_.not_started += cases->size() - index;
  return std::nullopt;
}

IoStatus RunLoop::execute_in_parallel(std::vector<SelectedCase> tests) {
  // The waiting cases are cases[next..], in run order; a second queue would hold a second copy of them.
  const Cases cases = std::make_shared<const std::vector<SelectedCase>>(std::move(tests));
  std::size_t next = 0;
  // At most `level` entries, so a plain list searched from the front is enough. Room for no more than
  // the cases there are: a level may be any positive number, far above what memory holds.
  std::vector<Running> running;
  running.reserve(std::min(settings_.level, cases->size()));
  const auto find_running = [&running, &cases](std::size_t case_id) {
    return std::find_if(running.begin(), running.end(),
                        [&](const Running& r) { return (*cases)[r.index].case_id == case_id; });
  };
  WatchList watch;

  while (!stopped_ && !cancelled() && (next < cases->size() || !running.empty())) {
    if (past_deadline()) {
      for (const Running& r : running) overdue(cases, r.index, r.started);
      break;
    }
    while (running.size() < settings_.level && next < cases->size() && !cancelled() && !past_deadline()) {
      const std::size_t index = next++;
      const SelectedCase& selected = (*cases)[index];
      const auto deadline = Clock::now() + settings_.long_running_after;
      if (auto error = reporter_.test_start(selected.desc)) return error;
      const Clock::time_point started = Clock::now();
      running.push_back(Running{index, launch(cases, index), started});
      watch.push(selected.case_id, deadline);
    }
    if (running.empty()) continue;

    std::optional<FinishedCase> record;
    while (!record) {
      auto deadline = watch.next_deadline();
      if (settings_.deadline && (!deadline || *settings_.deadline < *deadline)) deadline = settings_.deadline;
      record = deadline ? channel_->receive_until(*deadline) : channel_->receive();
      // Collected cases are no longer running, so their entries leave the list without a notice.
      for (std::size_t id : watch.take_due(Clock::now())) {
        auto it = find_running(id);
        if (it == running.end()) continue;
        if (auto error = reporter_.long_running((*cases)[it->index].desc)) return error;
      }
      if (!record && past_deadline()) break;
    }

    if (cancelled()) break;
    // The deadline passed: the top of the loop notes the cases still running.
    if (!record) continue;
    // The case's thread ends before its result is reported, so whatever it still does on its way out
    // (thread-local destructors included) comes before the result line. It sent its record as its
    // last step, its own end already settled, so the join is short and changes no outcome.
    if (auto it = find_running(record->case_id); it != running.end()) {
      std::optional<platform::Thread> thread = std::move(it->thread);
      running.erase(it);
      if (thread) (void)thread->join();
    }
    if (auto error = report(std::move(*record))) return error;
  }
  if (past_deadline_) deadline_stop_.not_started += cases->size() - next;
  // Whatever still runs after a stop is abandoned: the threads' destructors detach them.
  return std::nullopt;
}

IoStatus RunLoop::measure_benchmarks(std::vector<SelectedCase> benchmarks) {
  for (std::size_t index = 0; index < benchmarks.size(); ++index) {
    SelectedCase& selected = benchmarks[index];
    if (stopped_ || cancelled()) break;
    // A benchmark is measured on the loop's own thread: the deadline is looked at between them.
    if (past_deadline()) {
      deadline_stop_.not_started += benchmarks.size() - index;
      break;
    }
    if (auto error = reporter_.test_start(selected.desc)) return error;
    route_standard_streams_in_use();
    FinishedCase record =
        selected.desc.ignore ? ignored_record(selected) : measure_benchmark_case(selected, *case_settings_);
    if (auto error = report(std::move(record))) return error;
  }
  return std::nullopt;
}

}  // namespace

platform::Result<bool> execute_run(PreparedRun prepared, const RunOptions& options, const LoopSettings& settings,
                                   Reporter& reporter, RunTally& tally, Clock::time_point started,
                                   DeadlineStop* deadline_stop) {
  RunLoop loop(options, settings, reporter, tally);

  tally.show_output = options.show_output;
  tally.filtered_out = prepared.filtered_out;
  tally.total = prepared.tests.size() + prepared.benchmarks.size();
  // Most cases pass: room for all of them at once, so that growing the list never holds two copies.
  if (tally.show_output) tally.successes.reserve(prepared.tests.size());
  if (auto error = reporter.run_start(tally.total, prepared.seed)) return *error;

  IoStatus status = settings.level <= 1 ? loop.execute_serially(std::move(prepared.tests))
                                        : loop.execute_in_parallel(std::move(prepared.tests));
  if (!status) status = loop.measure_benchmarks(std::move(prepared.benchmarks));
  // A stop (fail-fast, an I/O error) leaves the cases still running to themselves; the run finish
  // and the shutdown that ends their children come after this.
  loop.abandon_running_cases();
  if (status) return *status;
  if (loop.cancelled()) return false;
  // The deadline's stop reports the cases it found running as failed, so that the run's finish (and
  // the XML document written whole there) names them.
  const bool past_deadline = loop.stopped_by_deadline();
  if (past_deadline) {
    if (deadline_stop) {
      *deadline_stop = loop.deadline_stop();
      deadline_stop->reached = true;
    }
    for (FinishedCase& record : loop.overdue_records()) {
      if (auto error = loop.report_overdue(std::move(record))) return *error;
    }
  }

  tally.elapsed = Duration::from_chrono(Clock::now() - started);
  platform::Result<bool> finished = reporter.run_finish(tally);
  if (finished && past_deadline) return false;
  return finished;
}

}  // namespace harness
