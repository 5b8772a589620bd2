#pragma once
// The run loop: starts the selected cases on threads of their own, collects their records and hands
// every event of the run to the reporter.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/core/options.hpp"
#include "harness/core/tally.hpp"
#include "harness/report/reporter.hpp"
#include "harness/run/selection.hpp"
#include "harness/run/watch_list.hpp"
#include "platform/error.hpp"
#include "platform/thread.hpp"

namespace harness {

// Starts a named thread with a stack size; a refusal for lack of resources has kind would_block.
using SpawnFn = std::function<platform::Result<platform::Thread>(std::string name, std::size_t stack_size,
                                                                std::function<void()> body)>;

// A case the run's deadline found running, and how long it had run by then.
struct OverdueCase {
  std::string name;
  std::chrono::steady_clock::duration ran{};
};

// What the deadline ended: the cases still running, and how many never started.
struct DeadlineStop {
  bool reached = false;  // the deadline stopped the run
  std::vector<OverdueCase> running;
  std::size_t not_started = 0;
};

struct LoopSettings {
  std::size_t level = 1;  // the most cases in flight at once; 1 is the serial mode
  std::chrono::steady_clock::duration long_running_after = kLongRunningAfter;
  std::size_t stack_size = 0;  // 0: the default of case threads, 2 MiB
  SpawnFn spawn;               // empty: platform::spawn_thread
  // Asked before each case starts and before each result is reported; once it answers true (a
  // termination request), the run ends at once: no case starts, nothing more is reported, no run
  // finish. Empty: never.
  std::function<bool()> stop_requested;
  // When the run stops: no case starts after it, and the cases still running are reported as failed
  // and abandoned (the shutdown ends their children and removes their homes). Empty: never.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Runs a prepared selection: the filtered-out count, the run start, the tests (serial at level 1,
// else parallel), the benchmarks in benchmark mode, the run finish. `tally` is the run's tally;
// `started` is when the run began. Returns the reporter's answer to the run finish, or its first I/O
// error; cases still running at a fail-fast stop or an error are abandoned (their threads run on). A
// thread that cannot be created for a reason other than a thread limit is a panic of the harness.
// When `settings.stop_requested` ends the run, the answer is false and the reporter has not seen the
// run finish. When `settings.deadline` passes, the cases then running are reported as failed, the run
// finishes, the answer is false, and `deadline_stop` (when given) says what the deadline ended.
platform::Result<bool> execute_run(PreparedRun prepared, const RunOptions& options, const LoopSettings& settings,
                                   Reporter& reporter, RunTally& tally,
                                   std::chrono::steady_clock::time_point started,
                                   DeadlineStop* deadline_stop = nullptr);

}  // namespace harness
