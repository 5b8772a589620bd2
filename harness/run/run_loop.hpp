#pragma once
// The run loop: starts the selected cases on threads of their own, collects their records and hands
// every event of the run to the reporter.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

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

struct LoopSettings {
  std::size_t level = 1;  // the most cases in flight at once; 1 is the serial mode
  std::chrono::steady_clock::duration long_running_after = kLongRunningAfter;
  std::size_t stack_size = 0;  // 0: the default of case threads, 2 MiB
  SpawnFn spawn;               // empty: platform::spawn_thread
  // Asked before each case starts and before each result is reported; once it answers true (a
  // termination request), the run ends at once: no case starts, nothing more is reported, no run
  // finish. Empty: never.
  std::function<bool()> stop_requested;
};

// Runs a prepared selection: the filtered-out count, the run start, the tests (serial at level 1,
// else parallel), the benchmarks in benchmark mode, the run finish. `tally` is the run's tally;
// `started` is when the run began. Returns the reporter's answer to the run finish, or its first I/O
// error; cases still running at a fail-fast stop or an error are abandoned (their threads run on). A
// thread that cannot be created for a reason other than a thread limit is a panic of the harness.
// When `settings.stop_requested` ends the run, the answer is false and the reporter has not seen the
// run finish.
platform::Result<bool> execute_run(PreparedRun prepared, const RunOptions& options, const LoopSettings& settings,
                                   Reporter& reporter, RunTally& tally,
                                   std::chrono::steady_clock::time_point started);

}  // namespace harness
