/*
 * Runs small hand-made selections through execute_run and compares the exact order of events that
 * reach a reporter, along with the tally, captured output and thread behaviour. Selections come
 * from prepare(), and most tests pass them through run(), which hands back a RecordingReporter
 * holding one line per reporter call. Cases are plain functions without captures, so they talk to
 * the tests through atomics and statics at namespace or function scope. Those flags outlive a run,
 * so a test that depends on one resets it before starting. Some cases are abandoned while blocked,
 * and the test must then release them itself.
 */
#include "harness/run/run_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/core/bench.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/report/factory.hpp"
#include "harness/run/thread_end.hpp"
#include "platform/fs.hpp"
#include "platform/thread.hpp"

namespace harness {
namespace {

using std::chrono::milliseconds;

// Results reported so far by any RecordingReporter; cases may wait on it.
std::atomic<int> g_results_reported{0};

// Writes every event as one line; fails the call whose number is `fail_at` (0: never).
class RecordingReporter final : public Reporter {
 public:
  // The position of an event matters: in a run of one case, index 0 is the run start, 1 the case's
  // start and 2 its result, so several tests read events[2] directly.
  std::vector<std::string> events;
  std::vector<std::string> outputs;
  RunTally last_tally;
  int fail_at = 0;
  std::string log_path;              // read at every result when set
  std::vector<std::string> log_seen;  // the log file's contents at each result

  IoStatus discovery_start() override { return note("discovery_start"); }
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view) override { return note("discovered " + desc.name); }
  IoStatus discovery_finish(const ListingTally&) override { return note("discovery_finish"); }
  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> seed) override {
    return note("run_start " + std::to_string(count) + (seed ? " seed " + std::to_string(*seed) : ""));
  }
  IoStatus test_start(const TestDescriptor& desc) override { return note("start " + desc.name); }
  IoStatus long_running(const TestDescriptor& desc) override { return note("long " + desc.name); }
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override {
    const TestOutcome& outcome = record.outcome;
    outputs.push_back(record.output);
    // Counted before the event is noted; waits_for_the_others polls this from a case thread, hence
    // the atomic.
    ++g_results_reported;
    if (!log_path.empty()) log_seen.push_back(platform::read_file(log_path).value());
    // The loop passes the tally as it stood before this record, so the first result shows "seen 0"
    // and the third "seen 2". A loop that counted first would shift every number by one.
    const std::size_t seen = tally.passed + tally.failed + tally.ignored + tally.measured;
    return note("result " + record.desc.name + " " + kind(outcome) +
                (outcome.message.empty() ? "" : " " + outcome.message) + " (seen " + std::to_string(seen) + ")");
  }
  // Keeps the counts and the elapsed time for the tests, because run() drops its tally on return.
  // The answer becomes that of execute_run unless a stop request or the deadline overrides it.
  platform::Result<bool> run_finish(const RunTally& tally) override {
    last_tally.total = tally.total;
    last_tally.passed = tally.passed;
    last_tally.failed = tally.failed;
    last_tally.ignored = tally.ignored;
    last_tally.measured = tally.measured;
    last_tally.filtered_out = tally.filtered_out;
    last_tally.elapsed = tally.elapsed;
    if (auto error = note("finish")) return *error;
    return tally.failed == 0;
  }

  // The events that mention `name`, in order.
  std::vector<std::string> about(const std::string& name) const {
    // Matches the second word of an event exactly, so "quick1" does not pick up "quick10". For
    // "result a ok (seen 0)" the spaces found are at 6 and 8, which gives the one character "a",
    // and "result" is kept. "finish" has no space and is skipped.
    std::vector<std::string> found;
    for (const auto& e : events) {
      const auto space = e.find(' ');
      if (space == std::string::npos) continue;
      const auto end = e.find(' ', space + 1);
      if (e.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1) == name) {
        found.push_back(e.substr(0, space));
      }
    }
    return found;
  }

 private:
  static std::string kind(const TestOutcome& outcome) {
    switch (outcome.kind) {
      case TestOutcome::ok: return "ok";
      case TestOutcome::failed: return "failed";
      case TestOutcome::failed_with_message: return "failed_with_message";
      case TestOutcome::ignored: return "ignored";
      case TestOutcome::time_limit_exceeded: return "time_limit_exceeded";
      case TestOutcome::bench_result: return "bench";
    }
    return "?";
  }
  IoStatus note(std::string event) {
    events.push_back(std::move(event));
    // Compared after the push, so the failing call is itself recorded and the numbering starts at
    // 1: with fail_at 3 the list ends at three events.
    if (static_cast<int>(events.size()) == fail_at) {
      return platform::Error::custom(platform::ErrorKind::broken_pipe, "sink closed");
    }
    return std::nullopt;
  }
};

TestResult pass() { return std::nullopt; }
// fail() leaves by throwing, so no return value is needed here.
TestResult failure() { fail("failing on purpose"); }
TestResult sleep_300ms() {
  std::this_thread::sleep_for(milliseconds(300));
  return std::nullopt;
}

TestResult sleep_1500ms() {
  std::this_thread::sleep_for(milliseconds(1500));
  return std::nullopt;
}

// Case ids run from 0 in list order. The parallel loop finds a finished case by its id, so a case
// a test adds by hand must take the next free one.
PreparedRun prepare(std::vector<std::pair<std::string, TestFn>> cases) {
  PreparedRun run;
  std::size_t id = 0;
  for (auto& [name, fn] : cases) {
    SelectedCase sc;
    sc.case_id = id++;
    sc.desc.name = name;
    sc.desc.test_fn = fn;
    run.tests.push_back(std::move(sc));
  }
  return run;
}

// The two levels of `result` are checked separately: the Result itself is true when no reporter
// call failed, and its value tells whether the run passed. A run with a failing case therefore has
// a true Result holding false.
struct Outcome {
  RecordingReporter reporter;
  platform::Result<bool> result = false;
};

// Serves tests that need neither the tally itself nor a DeadlineStop; the others call execute_run
// directly.
Outcome run(PreparedRun prepared, const RunOptions& options, LoopSettings settings) {
  Outcome out;
  RunTally tally;
  out.result = execute_run(std::move(prepared), options, settings, out.reporter, tally,
                           std::chrono::steady_clock::now());
  return out;
}

// 1 selects the serial loop and anything above it the parallel one, so a test that covers both
// runs once with each.
LoopSettings level(std::size_t n) {
  LoopSettings settings;
  settings.level = n;
  return settings;
}

TEST(RunLoop, SerialRunReportsEachCaseBeforeStartingTheNext) {
  PreparedRun prepared = prepare({{"a", &pass}, {"b", &failure}, {"c", &pass}});
  // Neither value affects which cases run: the count has to reach the final tally and the seed the
  // run_start event.
  prepared.filtered_out = 2;
  prepared.seed = 9;
  Outcome out = run(std::move(prepared), {}, level(1));
  ASSERT_TRUE(out.result);
  EXPECT_FALSE(out.result.value());
  EXPECT_EQ(out.reporter.events, (std::vector<std::string>{
                                     "run_start 3 seed 9",
                                     "start a",
                                     "result a ok (seen 0)",
                                     "start b",
                                     "result b failed (seen 1)",
                                     "start c",
                                     "result c ok (seen 2)",
                                     "finish",
                                 }));
  EXPECT_EQ(out.reporter.last_tally.total, 3u);
  EXPECT_EQ(out.reporter.last_tally.passed, 2u);
  EXPECT_EQ(out.reporter.last_tally.failed, 1u);
  EXPECT_EQ(out.reporter.last_tally.filtered_out, 2u);
  EXPECT_TRUE(out.reporter.last_tally.elapsed);
  // The panic text is captured into the record of the case that failed, here the second result.
  EXPECT_NE(out.reporter.outputs[1].find("failing on purpose"), std::string::npos);
}

TEST(RunLoop, EmptyRunStartsAndFinishes) {
  // A level of 4 takes the parallel path, whose loop must end at once when nothing is waiting and
  // nothing is running.
  Outcome out = run(PreparedRun{}, {}, level(4));
  ASSERT_TRUE(out.result);
  EXPECT_TRUE(out.result.value());
  EXPECT_EQ(out.reporter.events, (std::vector<std::string>{"run_start 0", "finish"}));
}

// Ends only once the 20 other cases of its run have been reported.
TestResult waits_for_the_others() {
  while (g_results_reported.load() < 20) std::this_thread::sleep_for(milliseconds(2));
  return std::nullopt;
}

TEST(RunLoop, ParallelRunReportsInCompletionOrderWithEveryStartBeforeItsResult) {
  // An earlier run may have left the counter at 20 or more, which would let the slow case end at
  // once.
  g_results_reported = 0;
  std::vector<std::pair<std::string, TestFn>> cases{{"slow", &waits_for_the_others}};
  // i = 0, 5, 10 and 15 fail, so 4 cases fail and 16 pass; the slow case makes 17 passes.
  for (int i = 0; i < 20; ++i) cases.emplace_back("quick" + std::to_string(i), i % 5 == 0 ? &failure : &pass);
  // The slow case holds one of the three places until the end, while the quick ones pass through
  // the other two. At level 1 it would wait forever for cases that could not start.
  Outcome out = run(prepare(cases), {}, level(3));
  ASSERT_TRUE(out.result);
  EXPECT_FALSE(out.result.value());
  for (const auto& [name, fn] : cases) {
    EXPECT_EQ(out.reporter.about(name), (std::vector<std::string>{"start", "result"})) << name;
  }
  // The slow case started first and finished last.
  EXPECT_EQ(out.reporter.events[1], "start slow");
  // The last event is the finish, so the one before it is the last result. rfind with position 0
  // is a prefix test, which leaves out the "(seen ...)" part.
  EXPECT_EQ(out.reporter.events[out.reporter.events.size() - 2].rfind("result slow ok", 0), 0u);
  EXPECT_EQ(out.reporter.last_tally.passed, 17u);
  EXPECT_EQ(out.reporter.last_tally.failed, 4u);
}

// Any positive level is valid (--test-threads, TEST_THREADS), also one far above what memory holds.
TEST(RunLoop, ALevelAboveAnyCountRunsEveryCase) {
  // The list of running cases reserves the smaller of the level and the case count, here 3;
  // reserving by the level alone would throw.
  Outcome out = run(prepare({{"a", &pass}, {"b", &pass}, {"c", &failure}}), {},
                    level(std::numeric_limits<std::size_t>::max()));
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.reporter.last_tally.passed, 2u);
  EXPECT_EQ(out.reporter.last_tally.failed, 1u);
}

// The notice interval is shortened so the test does not wait a minute.
TEST(RunLoop, ACaseOutlivingTheIntervalGetsExactlyOneNoticeBeforeItsResult) {
  LoopSettings settings = level(2);
  // Wide margins both ways, so that a loaded machine cannot delay the quick case past the interval.
  settings.long_running_after = milliseconds(500);
  // The slow case runs for three intervals but is put on the watch list once, at its start, so one
  // "long" event is expected rather than three.
  Outcome out = run(prepare({{"slow", &sleep_1500ms}, {"quick", &pass}}), {}, settings);
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.reporter.about("slow"), (std::vector<std::string>{"start", "long", "result"}));
  EXPECT_EQ(out.reporter.about("quick"), (std::vector<std::string>{"start", "result"}));
}

TEST(RunLoop, SerialModeNeverGivesANotice) {
  LoopSettings settings = level(1);
  // The case lasts 30 times this interval, yet the serial loop keeps no watch list and simply
  // waits for the thread.
  settings.long_running_after = milliseconds(10);
  Outcome out = run(prepare({{"slow", &sleep_300ms}}), {}, settings);
  EXPECT_EQ(out.reporter.about("slow"), (std::vector<std::string>{"start", "result"}));
}

TEST(RunLoop, IgnoredCasesNeedNoThread) {
  std::atomic<int> spawned{0};
  LoopSettings settings = level(2);
  // Counts the launches and then starts a real thread, so the case that is not ignored still runs
  // normally.
  settings.spawn = [&spawned](std::string name, std::size_t stack, std::function<void()> body) {
    ++spawned;
    return platform::spawn_thread(std::move(name), stack, std::move(body));
  };
  PreparedRun prepared = prepare({{"skipped", &failure}, {"runs", &pass}});
  // The body would fail if it ran, so an ignored count of 1 also shows that it was left alone.
  prepared.tests[0].desc.ignore = true;
  Outcome out = run(std::move(prepared), {}, settings);
  EXPECT_EQ(out.reporter.about("skipped"), (std::vector<std::string>{"start", "result"}));
  EXPECT_EQ(out.reporter.last_tally.ignored, 1u);
  EXPECT_EQ(spawned.load(), 1);

  // --bench without --test: every test is settled as ignored without a thread.
  RunOptions bench_only;
  bench_only.run_test_cases = false;
  bench_only.run_benchmarks = true;
  // The settings are reused with the same counting spawner, so the count has to start over.
  spawned = 0;
  Outcome forced = run(prepare({{"x", &failure}, {"y", &pass}}), bench_only, settings);
  ASSERT_TRUE(forced.result);
  // Ignored cases are not failures, so a run made up of nothing else passes, even though "x" would
  // have failed.
  EXPECT_TRUE(forced.result.value());
  EXPECT_EQ(forced.reporter.last_tally.ignored, 2u);
  EXPECT_EQ(spawned.load(), 0);
}

TEST(RunLoop, BenchmarksRunAfterTheTestsAndAreNeverForceIgnored) {
  RunOptions options;
  // This makes launch() settle tests as ignored. The benchmark loop looks just at the ignore mark
  // of the benchmark itself, so "b" is still measured.
  options.run_test_cases = false;
  options.run_benchmarks = true;
  PreparedRun prepared = prepare({{"t", &pass}});
  SelectedCase bench;
  bench.case_id = 1;
  bench.desc.name = "b";
  // The unary plus turns the lambda into a plain function pointer, which works because it captures
  // nothing.
  bench.desc.test_fn = StaticBenchFn{+[](Bencher& b) -> TestResult {
    b.iter([] { return 2 * 3; });
    return std::nullopt;
  }};
  prepared.benchmarks.push_back(bench);
  Outcome out = run(std::move(prepared), options, level(2));
  // The start count of 2 covers tests and benchmarks together, and the ignored test is already in
  // the tally when the benchmark reports, hence "seen 1".
  EXPECT_EQ(out.reporter.events, (std::vector<std::string>{"run_start 2", "start t", "result t ignored (seen 0)",
                                                           "start b", "result b bench (seen 1)", "finish"}));
  EXPECT_EQ(out.reporter.last_tally.measured, 1u);
}

// At namespace scope because an abandoned case thread may still read it after the test that
// started it has returned.
std::atomic<bool> g_release{false};
TestResult blocks_until_released() {
  while (!g_release.load()) std::this_thread::sleep_for(milliseconds(5));
  return std::nullopt;
}

TEST(RunLoop, FailFastStopsStartingCasesAndAbandonsTheRunningOnes) {
  RunOptions options;
  options.fail_fast = true;

  Outcome serial = run(prepare({{"first", &failure}, {"second", &pass}}), options, level(1));
  // A fail-fast stop still reaches the run finish, unlike a stop request from outside.
  EXPECT_EQ(serial.reporter.events,
            (std::vector<std::string>{"run_start 2", "start first", "result first failed (seen 0)", "finish"}));
  EXPECT_EQ(serial.reporter.last_tally.failed, 1u);

  g_release = false;
  // At level 2 the blocker and the failing case fill both places, so "never" is still waiting when
  // the failure stops the run. The benchmark does not start either, although it counts towards the
  // total of 4.
  PreparedRun prepared = prepare({{"blocker", &blocks_until_released}, {"fails", &failure}, {"never", &pass}});
  SelectedCase bench;
  bench.case_id = 3;
  bench.desc.name = "bench";
  bench.desc.test_fn = StaticBenchFn{+[](Bencher&) -> TestResult { return std::nullopt; }};
  prepared.benchmarks.push_back(bench);
  Outcome parallel = run(std::move(prepared), options, level(2));
  g_release = true;  // the abandoned case may end now; its record is never read
  ASSERT_TRUE(parallel.result);
  EXPECT_FALSE(parallel.result.value());
  EXPECT_EQ(parallel.reporter.events, (std::vector<std::string>{"run_start 4", "start blocker", "start fails",
                                                                 "result fails failed (seen 0)", "finish"}));
}

std::atomic<bool> g_stop{false};
// Asks the run to stop from inside the case, as a termination request arriving while it runs.
TestResult requests_a_stop() {
  // Set before the failure is raised, so the loop is certain to see the request when this case's
  // record arrives.
  g_stop = true;
  fail("ended by the stop");
}

TestResult waits_for_the_stop() {
  while (!g_stop.load()) std::this_thread::sleep_for(milliseconds(2));
  return std::nullopt;
}

// A stop from outside ends the run at once: no further case starts, the result that arrives (a case
// ended by the stop) is not reported, and there is no run finish.
TEST(RunLoop, AStopRequestEndsTheRunWithoutReportingOrFinishing) {
  for (std::size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    // Left true by the previous pass, it would end this run before its first case started.
    g_stop = false;
    LoopSettings settings = level(threads);
    settings.stop_requested = [] { return g_stop.load(); };
    // In parallel the first case waits for the stop, so that nothing is reported before it.
    const TestFn first = threads == 1 ? TestFn(&pass) : TestFn(&waits_for_the_stop);
    Outcome out = run(prepare({{"first", first}, {"stopper", &requests_a_stop}, {"never", &pass}}), {}, settings);
    ASSERT_TRUE(out.result);
    // The answer comes from the stop, not from a failure: the record of "stopper" was dropped
    // before it could be counted.
    EXPECT_FALSE(out.result.value());
    // In serial mode "first" is reported before "stopper" starts. The record of "stopper" does
    // arrive, but the loop asks about the stop between receiving and reporting, so its result is
    // absent.
    const std::vector<std::string> serial = {"run_start 3", "start first", "result first ok (seen 0)", "start stopper"};
    if (threads == 1) {
      EXPECT_EQ(out.reporter.events, serial);
    } else {
      EXPECT_EQ(out.reporter.events, (std::vector<std::string>{"run_start 3", "start first", "start stopper"}));
    }
  }
}

// At the deadline no further case starts, the cases still running are reported as failed with how
// long they ran, the run finishes (so a document written at the finish names them) and fails.
TEST(RunLoop, TheDeadlineReportsTheRunningCasesAsFailedAndFinishesTheRun) {
  struct Case {
    std::size_t threads;
    std::vector<std::string> running;  // at the deadline
    std::size_t not_started;
    std::vector<std::string> results;  // the names and outcomes reported, in order
  };
  // Serially the first blocker holds the loop, leaving two of the four cases unstarted. At level 2
  // the end of "quick" frees a place for the second blocker, leaving just "never".
  const Case cases[] = {
      {1, {"blocker"}, 2, {"quick ok", "blocker failed_with_message"}},
      {2, {"blocker", "second_blocker"}, 1,
       {"quick ok", "blocker failed_with_message", "second_blocker failed_with_message"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    g_release = false;
    LoopSettings settings = level(c.threads);
    // A fixed point in time, not a duration per case, so it is taken anew for each pass.
    settings.deadline = std::chrono::steady_clock::now() + milliseconds(300);
    PreparedRun prepared = prepare({{"quick", &pass},
                                    {"blocker", &blocks_until_released},
                                    {"second_blocker", &blocks_until_released},
                                    {"never", &pass}});
    Outcome out;
    RunTally tally;
    DeadlineStop stop;
    out.result = execute_run(std::move(prepared), {}, settings, out.reporter, tally, std::chrono::steady_clock::now(),
                             &stop);
    g_release = true;  // the abandoned cases may end now; their records are never read
    ASSERT_TRUE(out.result);
    EXPECT_FALSE(out.result.value());
    EXPECT_TRUE(stop.reached);
    std::vector<std::string> running;
    for (const OverdueCase& overdue : stop.running) {
      running.push_back(overdue.name);
      // The blocker starts a little after the deadline is set, so it runs for slightly less than
      // 300 ms; the 50 ms of slack covers "quick" and the start of the threads.
      EXPECT_GE(overdue.ran, milliseconds(250));
    }
    EXPECT_EQ(running, c.running);
    EXPECT_EQ(stop.not_started, c.not_started);
    std::vector<std::string> results;
    for (const std::string& event : out.reporter.events) {
      if (event.rfind("result ", 0) != 0) continue;
      const std::size_t name_end = event.find(' ', 7);
      // Cuts out name and outcome. In "result quick ok (seen 0)" the name begins at 7 and the
      // spaces after it are at 12 and 15, so the 8 characters "quick ok" remain, without the
      // message or the count.
      results.push_back(event.substr(7, event.find(' ', name_end + 1) - 7));
      if (event.find("failed_with_message") != std::string::npos) {
        EXPECT_NE(event.find(" the run's deadline passed while this case ran (for "), std::string::npos) << event;
      }
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(out.reporter.events.back(), "finish");
    EXPECT_EQ(out.reporter.last_tally.failed, c.running.size());
    // The unstarted case appears solely as a number in the DeadlineStop; it gets neither a start
    // nor a result.
    for (const std::string& event : out.reporter.events) EXPECT_NE(event, "start never");
  }
}

TEST(RunLoop, ACaseThreadThatPanicsAfterItsRecordSpoilsThePass) {
  // The body itself passes. The action it leaves behind runs afterwards but before the record is
  // sent, which is how its exception can still change the outcome.
  Outcome out = run(prepare({{"late", +[]() -> TestResult {
                                at_case_thread_end([] { throw std::string("after the record"); });
                                return std::nullopt;
                              }}}),
                    {}, level(1));
  EXPECT_EQ(out.reporter.events[2], "result late failed_with_message panicked after reporting success (seen 0)");
}

// A spawner that is always out of threads.
platform::Result<platform::Thread> refuse_thread(std::string, std::size_t, std::function<void()>) {
#ifdef _WIN32
  // The kind is set by hand because launch() decides by it, not by the code, whether to run the
  // case on its own thread.
  platform::Error error = platform::Error::from_os(164, "CreateThread");  // ERROR_MAX_THRDS_REACHED
  error.kind = platform::ErrorKind::would_block;
  return error;
#else
  // launch() falls back to the loop's thread for the kind would_block alone, so these tests rely
  // on EAGAIN being mapped to it.
  return platform::Error::from_os(EAGAIN, "pthread_create");
#endif
}

TEST(RunLoop, AThreadEndFailureCountsTheSameWithOrWithoutAThread) {
  // Static so that the lambdas, which must convert to function pointers and so cannot capture, can
  // write to it.
  static std::string failed_on;
  const std::string loop_thread = current_thread_name();
  LoopSettings refused = level(1);
  refused.spawn = &refuse_thread;
  // The first two settings leave the spawner empty and get real threads, one per loop; the third
  // forces the case onto the loop's thread.
  for (const LoopSettings& settings : {level(1), level(2), refused}) {
    // Run on the loop's own thread, the case keeps that thread's name in its panic reports.
    const std::string thread_name = settings.spawn ? loop_thread : "late";
    failed_on.clear();
    // The exception thrown at the thread's end comes after the case's own capture, so its report
    // is looked for on standard error, not in the record's output.
    testing::internal::CaptureStderr();
    Outcome out = run(prepare({{"late", +[]() -> TestResult {
                                  at_case_thread_end([] {
                                    failed_on = current_thread_name();
                                    throw std::string("after the record");
                                  });
                                  return std::nullopt;
                                }}}),
                      {}, settings);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.reporter.events[2], "result late failed_with_message panicked after reporting success (seen 0)");
    EXPECT_EQ(failed_on, thread_name);
    EXPECT_NE(err.find("thread '" + thread_name + "' ("), std::string::npos) << err;
  }
  // Naming the thread is part of the body given to the spawner, so a case run without one must not
  // rename the loop's thread.
  EXPECT_EQ(current_thread_name(), loop_thread);
}

TEST(RunLoop, ACaseOnTheLoopThreadReportsItsPanicUnderTheLoopThreadsName) {
  const std::string loop_thread = current_thread_name();
  set_current_thread_name("main");
  LoopSettings settings = level(1);
  settings.spawn = &refuse_thread;
  Outcome out = run(prepare({{"ff::a_fail", &failure}}), {}, settings);
  // Put back before the assertions, since a failing ASSERT leaves the test at once and later tests
  // would run under the name "main".
  set_current_thread_name(loop_thread);
  ASSERT_EQ(out.reporter.outputs.size(), 1u);
  EXPECT_NE(out.reporter.outputs[0].find("\nthread 'main' ("), std::string::npos) << out.reporter.outputs[0];
  EXPECT_EQ(out.reporter.outputs[0].find("ff::a_fail'"), std::string::npos) << out.reporter.outputs[0];
}

// Set by the destructor of a case thread's thread-local object, which takes its time.
std::atomic<bool> g_thread_local_gone{false};
struct SlowToGo {
  ~SlowToGo() {
    // The delay makes the order visible: a loop that reported on receiving the record, without
    // joining, would read the flag while it is still false.
    std::this_thread::sleep_for(milliseconds(100));
    g_thread_local_gone = true;
  }
};

// The reporter sees a result only once the case's thread has ended, its thread-local objects gone.
TEST(RunLoop, AResultIsReportedAfterItsThreadHasEnded) {
  for (std::size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    g_thread_local_gone = false;
    struct SeesTheEnd final : public QuietReporter {
      std::vector<bool> gone_at_result;
      IoStatus test_result(const FinishedCase&, const RunTally&) override {
        gone_at_result.push_back(g_thread_local_gone.load());
        return std::nullopt;
      }
    } reporter;
    RunTally tally;
    const auto result = execute_run(prepare({{"keeps_a_local", +[]() -> TestResult {
                                                // Built when the case reaches this line and
                                                // destroyed as the thread exits, which is after the
                                                // record was sent. Just the join places that
                                                // destruction before the report.
                                                thread_local SlowToGo local;
                                                (void)&local;
                                                return std::nullopt;
                                              }}}),
                                    {}, level(threads), reporter, tally, std::chrono::steady_clock::now());
    ASSERT_TRUE(result);
    // Comparing the whole vector also checks that exactly one result was reported.
    EXPECT_EQ(reporter.gone_at_result, std::vector<bool>{true});
  }
}

TEST(RunLoop, WithoutThreadsLeftTheCaseRunsOnTheLoopThread) {
  static std::thread::id ran_on;
  LoopSettings settings = level(2);
  settings.spawn = &refuse_thread;
  for (std::size_t n : {1, 2}) {
    settings.level = n;
    Outcome out = run(prepare({{"here", +[]() -> TestResult {
                                  ran_on = std::this_thread::get_id();
                                  // Capture has to work on the loop's thread too: the text belongs
                                  // in the case's record although no thread was made for it.
                                  print_out("captured here\n");
                                  return std::nullopt;
                                }}}),
                      {}, settings);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(out.reporter.events[2], "result here ok (seen 0)");
    EXPECT_EQ(out.reporter.outputs[0], "captured here\n");
  }
}

TEST(RunLoop, AnyOtherSpawnFailureIsAPanicOfTheHarness) {
  LoopSettings settings = level(1);
  settings.spawn = [](std::string, std::size_t, std::function<void()>) -> platform::Result<platform::Thread> {
    // EPERM is not a shortage of threads, so launch() must not fall back to running the case
    // itself.
    return platform::Error::from_os(EPERM, "pthread_create");
  };
  testing::internal::CaptureStderr();
  std::string message;
  // The panic is raised on the loop's thread and passes out through execute_run. If none came,
  // `message` would stay empty and the comparison below would fail.
  try {
    run(prepare({{"x", &pass}}), {}, settings);
  } catch (const Panic& panic) {
    message = panic.message();
  }
  const std::string err = testing::internal::GetCapturedStderr();
#ifdef _WIN32
  // The system's wording is looked up rather than spelled out; the code in brackets is added by
  // the loop.
  EXPECT_EQ(message, "failed to spawn thread to run test: " + platform::Error::from_os(1, "").message + " (os error 1)");
#else
  EXPECT_EQ(message, "failed to spawn thread to run test: Operation not permitted (os error 1)");
#endif
  EXPECT_NE(err.find(message), std::string::npos);
}

TEST(RunLoop, AReporterErrorEndsTheRunAtOnce) {
  Outcome out;
  out.reporter.fail_at = 3;  // run_start, start a, result a
  RunTally tally;
  out.result = execute_run(prepare({{"a", &pass}, {"b", &pass}}), {}, level(1), out.reporter, tally,
                           std::chrono::steady_clock::now());
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().message, "sink closed");
  // Neither "start b" nor "finish" follows: the error is returned straight away.
  EXPECT_EQ(out.reporter.events.size(), 3u);
  EXPECT_EQ(tally.passed, 0u);  // the failed result is not counted
}

TEST(RunLoop, TheLogLineIsWrittenBeforeTheReporterSeesTheResult) {
  auto dir = platform::temp_dir();
  ASSERT_TRUE(dir);
  RunOptions options;
  // The thread id keeps test processes running at the same time from sharing one log file.
  options.log_path =
      platform::join_path(dir.value(), "run_loop_test_" + std::to_string(platform::current_thread_id()) + ".log");
  auto recording = std::make_unique<RecordingReporter>();
  // Taken before ownership moves into the wrapping reporter. Moving the unique_ptr leaves the
  // object where it is, so the reference holds as long as `reporter` lives.
  RecordingReporter& seen = *recording;
  seen.log_path = *options.log_path;
  auto reporter = attach_log(options, std::move(recording));
  ASSERT_TRUE(reporter);
  RunTally tally;
  const auto result = execute_run(prepare({{"a", &pass}, {"b", &failure}}), options, level(1), *reporter.value(),
                                  tally, std::chrono::steady_clock::now());
  ASSERT_TRUE(result);
  ASSERT_EQ(seen.log_seen.size(), 2u);
  // The file is opened and read afresh during each result, so the line must already have left the
  // writer's buffer by then.
  EXPECT_EQ(seen.log_seen[0], "ok a\n");
  EXPECT_EQ(seen.log_seen[1], "ok a\nfailed b\n");
  (void)platform::remove_all(*options.log_path);
}

TEST(RunLoop, TheCaseThreadCarriesTheCaseName) {
  static std::string seen;
  run(prepare({{"named_case", +[]() -> TestResult {
                  seen = current_thread_name();
                  return std::nullopt;
                }}}),
      {}, level(2));
  // Reading the static here is sound because the loop joins the case's thread before execute_run
  // returns.
  EXPECT_EQ(seen, "named_case");
}

}  // namespace
}  // namespace harness
