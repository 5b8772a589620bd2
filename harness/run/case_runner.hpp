#pragma once
// Runs one case on the calling thread and builds its record.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "harness/core/time_limits.hpp"
#include "harness/core/outcome.hpp"
#include "harness/run/selection.hpp"

namespace harness {

// What a case runner needs of the run options.
struct CaseSettings {
  bool no_capture = false;
  std::optional<TimeLimits> time_limits;
  // The run's flag, set once it stops early: nothing of its cases still running is printed then.
  // Null: never abandoned.
  std::shared_ptr<const std::atomic<bool>> abandoned;
};

// Installs a fresh capture buffer (unless no_capture), reads the clock (only with time limits), calls
// the body with every failure caught (a failure that did not report itself is reported here, at the
// case's own position), removes the buffer and decides the outcome, time check included. Never throws
// for anything the body does.
FinishedCase execute_case(const SelectedCase& selected, const CaseSettings& settings);

// Runs a benchmark in benchmark mode on the calling thread, under the measuring driver, with the same
// capture as execute_case: `bench_result` with its statistics (all zero when the body never measured),
// or `failed` when it panicked or returned a failure. Never throws for anything the body does.
FinishedCase measure_benchmark_case(const SelectedCase& selected, const CaseSettings& settings);

// The record of a case settled without running: `ignored`, no time, no output.
FinishedCase ignored_record(const SelectedCase& selected);

// Ends the case that the last execute_case ran on this thread: runs the actions it registered with
// at_case_thread_end, in order. The first failure is reported (unless it is a Panic, which reported
// itself) and leaves this call.
void finish_case_thread(const TestDescriptor& desc);


}  // namespace harness
