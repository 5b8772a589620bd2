#pragma once
// Counts and kept outputs of a run (RunTally) and of a listing (ListingTally).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
#include "harness/core/outcome.hpp"

namespace harness {

struct CaseOutput {
  TestDescriptor desc;
  std::string output;
};

struct RunTally {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t filtered_out = 0;
  std::size_t measured = 0;
  std::optional<Duration> elapsed;
  std::vector<CaseOutput> successes;
  std::vector<CaseOutput> failures;
  std::vector<CaseOutput> time_failures;
  std::vector<CaseOutput> ignores;
  bool show_output = false;

  // Counts one result and keeps its output in the matching list (a success only with show_output); a
  // failed_with_message output gets "note: <message>" appended.
  void record(TestDescriptor desc, const TestOutcome& outcome, std::string output);
};

struct ListingTally {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

}  // namespace harness
