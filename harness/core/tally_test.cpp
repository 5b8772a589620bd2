/*
 * Checks that recording an outcome changes the right counter and the right list, and leaves the
 * rest alone. Cases are compared through outputs(), which flattens a list into "name=output"
 * strings, so one vector comparison covers content and order. A last test covers how a termination
 * status becomes a test result.
 */
#include "harness/core/tally.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::CaseOutput;
using harness::RunTally;
using harness::TestOutcome;

std::vector<std::string> outputs(const std::vector<CaseOutput>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.desc.name + "=" + c.output);
  return out;
}

TestOutcome outcome(TestOutcome::Kind kind, std::string message = {}) {
  TestOutcome o;
  o.kind = kind;
  o.message = std::move(message);
  return o;
}

TEST(RunTally, RecordsEachOutcomeInItsCounterAndList) {
  // The expected state of a fresh tally after a single record call, so each counter is 0 or 1 and
  // at most one list has an entry.
  struct Row {
    TestOutcome outcome;
    std::string output;
    std::size_t passed, failed, ignored, measured;
    std::vector<std::string> successes, failures, time_failures, ignores;
  };
  const TestOutcome with_message = outcome(TestOutcome::failed_with_message, "expected panic");
  TestOutcome bench = outcome(TestOutcome::bench_result);
  // The median is filled in as a real measurement would have it, but record only counts the
  // benchmark and keeps neither output nor descriptor.
  bench.bench.median = 12.5;
  const Row rows[] = {
      {outcome(TestOutcome::ok), "out\n", 1, 0, 0, 0, {"c=out\n"}, {}, {}, {}},
      {outcome(TestOutcome::failed), "panic report\n", 0, 1, 0, 0, {}, {"c=panic report\n"}, {}, {}},
      // The note follows the last byte directly, with no line feed added.
      {with_message, "partial", 0, 1, 0, 0, {}, {"c=partialnote: expected panic"}, {}, {}},
      {with_message, "", 0, 1, 0, 0, {}, {"c=note: expected panic"}, {}, {}},
      {outcome(TestOutcome::ignored), "", 0, 0, 1, 0, {}, {}, {}, {"c="}},
      {outcome(TestOutcome::time_limit_exceeded), "slow\n", 0, 1, 0, 0, {}, {}, {"c=slow\n"}, {}},
      {bench, "", 0, 0, 0, 1, {}, {}, {}, {}},
  };
  harness::TestDescriptor desc;
  desc.name = "c";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.outcome.kind);
    // A new tally for each row keeps one outcome's counts from hiding a mistake in the next.
    RunTally tally;
    // Without this the passing row would leave the successes list empty.
    tally.show_output = true;
    tally.record(desc, row.outcome, row.output);
    EXPECT_EQ(tally.passed, row.passed);
    EXPECT_EQ(tally.failed, row.failed);
    EXPECT_EQ(tally.ignored, row.ignored);
    EXPECT_EQ(tally.measured, row.measured);
    EXPECT_EQ(outputs(tally.successes), row.successes);
    EXPECT_EQ(outputs(tally.failures), row.failures);
    EXPECT_EQ(outputs(tally.time_failures), row.time_failures);
    EXPECT_EQ(outputs(tally.ignores), row.ignores);
    // record leaves these two at zero: it counts results, not the size of the run or the cases
    // filtered away.
    EXPECT_EQ(tally.total, 0u);
    EXPECT_EQ(tally.filtered_out, 0u);
  }
}

// show_output is false by default, so the pass is counted while its descriptor and output are
// dropped.
TEST(RunTally, KeepsSuccessesOnlyWhenTheirOutputIsShown) {
  RunTally tally;
  harness::TestDescriptor desc;
  desc.name = "c";
  tally.record(desc, outcome(TestOutcome::ok), "out\n");
  EXPECT_EQ(tally.passed, 1u);
  EXPECT_TRUE(tally.successes.empty());
}

TEST(RunTally, ListsKeepArrivalOrder) {
  RunTally tally;
  harness::TestDescriptor desc;
  // The names are out of alphabetical order on purpose, so a list that sorted its entries would
  // fail the comparison.
  for (const char* name : {"z", "a", "m"}) {
    desc.name = name;
    tally.record(desc, outcome(TestOutcome::failed), "");
  }
  EXPECT_EQ(outputs(tally.failures), (std::vector<std::string>{"z=", "a=", "m="}));
}

TEST(TerminationResult, NonZeroStatusIsAFailureMessage) {
  // Status 0 gives an empty result, meaning success. Any other status, negative ones included,
  // appears in the message with its sign.
  EXPECT_EQ(harness::termination_result(0), std::nullopt);
  EXPECT_EQ(harness::termination_result(-3),
            harness::TestResult("the test returned a termination value with a non-zero status code (-3) which "
                                "indicates a failure"));
}

}  // namespace
