/*
 * Tests the benchmark arithmetic on fixed samples, and the two ways of driving a benchmark body:
 * once as a plain test, and measured over repeated calls. Bodies count their calls in g_calls,
 * which a test sets to zero before it relies on the count. A message returned by a body must come
 * back as the result, while an exception must pass out through either driver.
 */
#include "harness/core/bench.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using harness::Bencher;
using harness::BenchSamples;
using harness::TestResult;

TEST(Summarize, MedianSpreadSumAndThroughput) {
  struct Row {
    std::vector<double> samples;
    std::uint64_t bytes;
    double median, deviation, sum;
    std::uint64_t mb_per_second;
  };
  // The expected deviation is the largest sample minus the smallest: 40 - 10 = 30 in the second
  // row, 900 - 250 = 650 in the fourth.
  const Row rows[] = {
      {{30, 10, 20}, 0, 20, 20, 60, 0},
      {{40, 10, 30, 20}, 0, 25, 30, 100, 0},  // even count: mean of the middle two
      {{7}, 0, 7, 0, 7, 0},
      // 1000 bytes in 250 ns is 4 bytes per ns: 4000 MB/s.
      {{250, 250, 900}, 1000, 250, 650, 1400, 4000},
      {{3, 3, 3}, 10, 3, 0, 9, 3333},  // truncated, not rounded
  };
  for (const Row& row : rows) {
    const std::optional<BenchSamples> s = harness::summarize(row.samples, row.bytes);
    ASSERT_TRUE(s.has_value());
    EXPECT_DOUBLE_EQ(s->median, row.median);
    EXPECT_DOUBLE_EQ(s->deviation, row.deviation);
    EXPECT_DOUBLE_EQ(s->sum, row.sum);
    EXPECT_EQ(s->mb_per_second, row.mb_per_second);
  }
  // Without samples there is no median to give, so the summary is absent even though a byte count
  // is set.
  EXPECT_FALSE(harness::summarize({}, 100).has_value());
}

int g_calls = 0;

TestResult counted_body(Bencher& b) {
  const auto body = [] { return ++g_calls; };  // a const lvalue must be accepted too
  b.iter(body);
  return std::nullopt;
}

TestResult failing_body(Bencher&) { return std::string("setup failed"); }

TestResult throwing_body(Bencher& b) {
  // The return type is spelled out because a lambda that only throws would deduce void.
  b.iter([]() -> int { throw std::runtime_error("inside"); });
  return std::nullopt;
}

TEST(BenchDriver, RunAsTestCallsTheMeasuredCodeOnce) {
  g_calls = 0;
  EXPECT_EQ(harness::run_bench_as_test(&counted_body), std::nullopt);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(harness::run_bench_as_test(&failing_body), TestResult("setup failed"));
  EXPECT_THROW(harness::run_bench_as_test(&throwing_body), std::runtime_error);
}

TEST(BenchDriver, MeasuringRunReportsSamplesOrTheFailure) {
  g_calls = 0;
  const harness::BenchRun measured = harness::run_benchmark([](Bencher& b) -> TestResult {
    std::vector<int> data(256, 1);
    // A byte count of zero would give a throughput of zero and break the last check on the
    // measured run.
    b.set_bytes(data.size() * sizeof(int));
    // The counter is also the starting value, so every call yields a different sum: 257 on the
    // first, 258 on the second.
    b.iter([&] { return std::accumulate(data.begin(), data.end(), ++g_calls); });
    return std::nullopt;
  });
  EXPECT_EQ(measured.result, std::nullopt);
  ASSERT_TRUE(measured.samples.has_value());
  EXPECT_GT(g_calls, 1);
  EXPECT_GT(measured.samples->median, 0);
  EXPECT_GE(measured.samples->deviation, 0);
  EXPECT_GE(measured.samples->sum, measured.samples->median);
  EXPECT_GT(measured.samples->mb_per_second, 0u);

  const harness::BenchRun failed = harness::run_benchmark(&failing_body);
  EXPECT_EQ(failed.result, TestResult("setup failed"));
  EXPECT_FALSE(failed.samples.has_value());

  EXPECT_THROW(harness::run_benchmark(&throwing_body), std::runtime_error);
}

}  // namespace
