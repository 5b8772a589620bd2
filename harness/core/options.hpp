#pragma once
// RunOptions: the parsed command line and environment, built once and read-only afterwards.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/core/time_limits.hpp"

namespace harness {

// Which ignored tests run: skip (none), include (`--include-ignored`: them too), only (`--ignored`).
enum class IgnoredMode { skip, include, only };
// `--color`: auto (a terminal and a serial run), always, never.
enum class ColorMode { auto_, always, never };
// `--format`; `-q` alone means terse.
enum class ReportFormat { pretty, terse, json, junit };

// One record per process; the defaults are those of an empty command line.
struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip_filters;
  IgnoredMode ignored_mode = IgnoredMode::skip;
  bool run_test_cases = true;
  bool run_benchmarks = false;
  bool force_run_in_process = false;
  bool exclude_should_panic = false;
  bool fail_fast = false;
  std::optional<std::string> log_path;
  bool no_capture = false;
  bool show_output = false;
  std::optional<std::size_t> test_threads;  // never 0
  ColorMode color = ColorMode::auto_;
  ReportFormat format = ReportFormat::pretty;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeLimits> time_limits;
  // TEST_LAUNCH_TIMEOUT: the time limit of every launch that sets none of its own; never 0.
  std::optional<std::chrono::nanoseconds> launch_time_limit;
  // TEST_RUN_DEADLINE, or a little before TEST_TIMEOUT: how long after the program started the run
  // ends the cases still running and stops; never 0. `setting` names where it came from, for the
  // message that reports the stop.
  struct Deadline {
    std::chrono::nanoseconds after{};
    std::string setting;
    friend bool operator==(const Deadline&, const Deadline&) = default;
  };
  std::optional<Deadline> run_deadline;
  // The switches UPDATE_SNAPSHOTS, TEST_KEEP_HOMES and TEST_UNUSED_SNAPSHOTS.
  bool update_snapshots = false;
  bool keep_homes = false;
  bool list_unused_snapshots = false;
  // The stack of case threads TEST_MIN_STACK asks for, raised to what a case needs; 0: the default
  // (unset, not a byte count, or a listing, which starts no case).
  std::size_t case_stack = 0;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

}  // namespace harness
