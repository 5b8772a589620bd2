#include "harness/core/tally.hpp"

#include <utility>

namespace harness {

void RunTally::record(TestDescriptor desc, const TestOutcome& outcome, std::string output) {
  switch (outcome.kind) {
    case TestOutcome::ok:
      ++passed;
      // Only the successes section shows them, and only with show_output: otherwise a long run would
      // hold every passing case's descriptor until its end for nothing.
      if (show_output) successes.push_back({std::move(desc), std::move(output)});
      break;
    case TestOutcome::failed:
      ++failed;
      failures.push_back({std::move(desc), std::move(output)});
      break;
    case TestOutcome::failed_with_message:
      ++failed;
      // The note follows the last captured byte directly: the failures section shows it as is.
      output += "note: " + outcome.message;
      failures.push_back({std::move(desc), std::move(output)});
      break;
    case TestOutcome::ignored:
      ++ignored;
      ignores.push_back({std::move(desc), std::move(output)});
      break;
    case TestOutcome::time_limit_exceeded:
      ++failed;
      time_failures.push_back({std::move(desc), std::move(output)});
      break;
    case TestOutcome::bench_result:
      ++measured;
      break;
  }
}

}  // namespace harness
