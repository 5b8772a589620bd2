#pragma once
// Which registered cases a run or a listing covers, and in which order they run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/options.hpp"
#include "harness/core/descriptor.hpp"

namespace harness {

// One selected entry with the id the run loop matches results by.
struct SelectedCase {
  std::size_t case_id = 0;
  TestDescriptor desc;  // a copy: selection may clear its `ignore` flag
  // 0: name printed unchanged; 1: name filled out to the common width (benchmarks).
  std::uint64_t alignment = 0;
  // True for a benchmark function run as a test (called once with a single-pass driver).
  bool bench_as_test = false;
};

struct PreparedRun {
  std::vector<SelectedCase> tests;       // run order (possibly shuffled)
  std::vector<SelectedCase> benchmarks;  // registry order, benchmark mode only
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> seed;
};

// Filters, skip patterns, should-panic exclusion and ignored handling, in registry order.
std::vector<TestDescriptor> select_tests(std::span<const TestDescriptor> registry, const RunOptions& options);

// What select_tests chooses, without copying anything: the chosen registry entries, in registry order.
// Their `ignore` flags are as registered; selection_clears_ignore tells whether the selection clears
// them (--include-ignored, --ignored).
std::vector<const TestDescriptor*> select_refs(std::span<const TestDescriptor> registry, const RunOptions& options);
bool selection_clears_ignore(const RunOptions& options);

// A test runner's filter (`bazel test --test_filter=a:b`) as the filters a command line gives: split at
// each single ':', where "::" belongs to a name (`module::case:other` is `module::case` and `other`);
// empty parts are dropped.
std::vector<std::string> split_runner_filter(std::string_view filter);

// The filters of `filters` that match no case of `registry` (by name, `exact` as --exact), in order.
std::vector<std::string> filters_matching_nothing(std::span<const TestDescriptor> registry,
                                                  const std::vector<std::string>& filters, bool exact);

// The copies that select_tests returns, made from what select_refs chose.
std::vector<TestDescriptor> copy_selected(std::span<const TestDescriptor* const> selected, const RunOptions& options);

// The run of `selected` (what select_tests chose from a registry of `registry_size` cases): benchmark
// conversion, partition, filtered-out count, seed and shuffle. Reading the clock for a seed before
// 1970 is a panic of the harness ("Failed to get system time: ...").
PreparedRun prepare_run(std::vector<TestDescriptor> selected, std::size_t registry_size, const RunOptions& options);

// The seed for a shuffle without a given seed: nanoseconds since 1970-01-01 00:00:00 UTC modulo 2^64.
// A clock before 1970 is a panic of the harness ("Failed to get system time: ...").
std::uint64_t seed_from_clock(std::chrono::system_clock::time_point now);

// Permutes `tests` in place by the seeded SipHash-1-3 shuffle.
void shuffle_tests(std::uint64_t seed, std::vector<SelectedCase>& tests);

// SipHash-1-3 with an all-zero 128-bit key.
std::uint64_t siphash13_zero_key(std::string_view bytes);

// The listing's kind word: "benchmark" for benchmark functions, else "test".
std::string_view kind_word(const TestDescriptor& desc);

}  // namespace harness
