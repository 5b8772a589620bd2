// Number forms, the shared console pieces and the log lines.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "harness/report/console_format.hpp"
#include "harness/report/log.hpp"
#include "harness/report/format_number.hpp"
#include "harness/report/test_support.hpp"

namespace harness {
namespace {

using fixtures::bench_outcome;
using fixtures::make_case;
using fixtures::make_ignored;
using fixtures::outcome;

TEST(FormatThousands, GroupsAndDecimals) {
  // In 1234567.891 the groups are 1, then 234 from the remainder 234567.891, then 567.89. Later
  // groups are filled with zeros: 1000007.25 gives "000" and "007.25". The leading group is not
  // split further, so a value above 10^12 starts with four digits, "1234".
  const std::pair<double, const char*> cases[] = {
      {1234567.891, "1,234,567.89"},
      {12.5, "12.50"},
      {0, "0.00"},
      {0.004, "0.00"},
      {7.25, "7.25"},
      {999.5, "999.50"},
      {1000, "1,000.00"},
      {1000007.25, "1,000,007.25"},
      {1000000.5, "1,000,000.50"},
      {1e9, "1,000,000,000.00"},
      {1234567890123.0, "1234,567,890,123.00"},
      // The units group is rounded on its own, so it can carry into a fourth digit.
      {999.999, "1000.00"},
      {1999.999, "1,1000.00"},
      // Past 2^64 the leading group saturates; the groups below it are still the value's own digits.
      {1e20, "18446744073,000,000,000.00"},
      {1180591620717411303424.0, "18446744073,411,303,424.00"},  // 2^70
      {-1, "0.00"},
      {std::numeric_limits<double>::quiet_NaN(), "0.00"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_thousands(value), text) << value;
}

TEST(FormatReal, ShortestRoundTripWithoutExponent) {
  // 0.1 + 0.2 needs 17 digits to read back as the same double, so they all appear, while 1e21 and
  // 1e-7 are written out in full instead of with an exponent.
  const std::pair<double, const char*> cases[] = {
      {2.0, "2"},
      {0.0, "0"},
      {0.0123, "0.0123"},
      {1.5, "1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {123456789.125, "123456789.125"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_real(value), text) << value;
  // Whole seconds and nanoseconds are joined first: 3 + 456,789,000 / 1e9 = 3.456789.
  EXPECT_EQ(format_seconds(Duration{3, 456'789'000}), "3.456789");
  EXPECT_EQ(format_seconds(Duration{}), "0");
}

TEST(FormatFixed, RoundsToTheDecimalsAsked) {
  EXPECT_EQ(format_fixed(2.0, 3), "2.000");
  EXPECT_EQ(format_fixed(3.456789, 2), "3.46");
  EXPECT_EQ(format_fixed(0.0, 2), "0.00");
  EXPECT_EQ(time_annotation(Duration{0, 52'000'000}), " <0.052s>");
  // Rounding carries into the seconds: 61.9996 becomes 62.000.
  EXPECT_EQ(time_annotation(Duration{61, 999'600'000}), " <62.000s>");
}

// Around half a unit of the last place, where small values take a shorter way to their zeros, the
// form is the standard conversion's, digit for digit.
TEST(FormatFixed, SmallValuesReadAsTheStandardConversionWritesThem) {
  // format_fixed has bounds for 0 to 8 decimals; 9 and 12 lie past that table and check that
  // larger requests go to the general conversion. With 0 decimals the form has no point.
  for (int decimals : {0, 1, 2, 3, 8, 9, 12}) {
    const double half = 0.5 * std::pow(10.0, -decimals);
    // The doubles on either side of the half show that the shortcut stops at the right place. The
    // half itself already takes the general conversion: 0.5 with 0 decimals is an exact tie and
    // gives "0", while the next double gives "1". Negative zero must skip the shortcut too, as its
    // sign is printed.
    for (double value : {0.0, -0.0, std::numeric_limits<double>::denorm_min(), std::nextafter(half, 0.0), half,
                         std::nextafter(half, 1.0), 2 * half, -half}) {
      char expected[64];
      const auto end = std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, decimals).ptr;
      EXPECT_EQ(format_fixed(value, decimals), std::string(expected, end)) << decimals << " " << value;
    }
  }
}

TEST(BenchSummary, MedianRightAlignedAndThroughput) {
  // The median fills 14 characters: "1,234,567.89" has 12, so two spaces come first. The spread is
  // not aligned.
  EXPECT_EQ(bench_summary(bench_outcome(1234567.891, 12.5, 0).bench), "  1,234,567.89 ns/iter (+/- 12.50)");
  // The throughput part appears only with the fourth argument.
  EXPECT_EQ(bench_summary(bench_outcome(7.25, 0, 0, 42).bench), "          7.25 ns/iter (+/- 0.00) = 42 MB/s");
  // A median wider than the field is not cut.
  EXPECT_EQ(bench_summary(bench_outcome(1e12, 1, 0).bench), "1000,000,000,000.00 ns/iter (+/- 1.00)");
}

TEST(NamePrefix, ModesAndFilledOutNames) {
  TestDescriptor plain = make_case("a");
  TestDescriptor panics = make_case("a");
  panics.should_panic.mode = ShouldPanic::yes;
  TestDescriptor panics_with = make_case("a");
  panics_with.should_panic = {ShouldPanic::yes_with_message, "text"};
  TestDescriptor compile_fail = make_case("a");
  // Both flags are set to show that compile_fail wins over build_only in the prefix.
  compile_fail.compile_fail = true;
  compile_fail.build_only = true;
  TestDescriptor build_only = make_case("a");
  build_only.build_only = true;
  TestDescriptor ignored = make_ignored("a", std::nullopt);
  // An ignored case is not run, so its mode is left out even though should_panic is set.
  ignored.should_panic.mode = ShouldPanic::yes;
  TestDescriptor bench = make_case("b");
  bench.name_padded = true;

  // A width alone does nothing: without name_padded the name keeps its length.
  EXPECT_EQ(name_prefix(plain, 4), "test a ... ");
  EXPECT_EQ(name_prefix(panics, 0), "test a - should panic ... ");
  EXPECT_EQ(name_prefix(panics_with, 0), "test a - should panic ... ");
  EXPECT_EQ(name_prefix(compile_fail, 0), "test a - compile fail ... ");
  EXPECT_EQ(name_prefix(build_only, 0), "test a - compile ... ");
  EXPECT_EQ(name_prefix(ignored, 0), "test a ... ");
  EXPECT_EQ(name_prefix(bench, 4), "test b    ... ");
  // The width is a minimum, so 0 neither pads the name nor cuts it.
  EXPECT_EQ(name_prefix(bench, 0), "test b ... ");
}

TEST(StartLines, CountsAndSeed) {
  EXPECT_EQ(run_start_line(1, std::nullopt), "\nrunning 1 test\n");
  EXPECT_EQ(run_start_line(0, std::nullopt), "\nrunning 0 tests\n");
  EXPECT_EQ(run_start_line(3, 42), "\nrunning 3 tests (shuffle seed: 42)\n");
  TestDescriptor bench = make_case("b");
  bench.name_padded = true;
  // This line takes no width, so the name stays unpadded even for a descriptor that asks for
  // padding.
  EXPECT_EQ(long_running_line(bench), "test b has been running for over 60 seconds\n");
}

TEST(LogLines, EveryOutcome) {
  const TestDescriptor a = make_case("a");
  const std::optional<Duration> none;
  const std::optional<Duration> time = Duration{0, 52'000'000};
  EXPECT_EQ(log_line_for_result(a, outcome(TestOutcome::ok), none), "ok a\n");
  EXPECT_EQ(log_line_for_result(a, outcome(TestOutcome::ok), time), "ok a <0.052s>\n");
  EXPECT_EQ(log_line_for_result(a, outcome(TestOutcome::failed), none), "failed a\n");
  // A message stands between the outcome and the name, and the time comes last; an ignored case's
  // reason takes the same place.
  EXPECT_EQ(log_line_for_result(a, outcome(TestOutcome::failed_with_message, "why"), time),
            "failed: why a <0.052s>\n");
  EXPECT_EQ(log_line_for_result(make_ignored("a", std::nullopt), outcome(TestOutcome::ignored), none), "ignored a\n");
  EXPECT_EQ(log_line_for_result(make_ignored("a", "slow"), outcome(TestOutcome::ignored), none),
            "ignored: slow a\n");
  EXPECT_EQ(log_line_for_result(a, outcome(TestOutcome::time_limit_exceeded), Duration{1, 0}),
            "failed (time limit exceeded) a <1.000s>\n");
  TestDescriptor bench = make_case("b");
  bench.name_padded = true;
  // A benchmark has no outcome word: the summary, still aligned to 14 characters, takes its place,
  // and the name after it is not padded.
  EXPECT_EQ(log_line_for_result(bench, bench_outcome(1234567.891, 12.5, 0), none),
            "  1,234,567.89 ns/iter (+/- 12.50) b\n");
  // The log puts the kind before the name, the reverse of the console's "name: kind".
  EXPECT_EQ(log_line_for_listing("test", a), "test a\n");
  EXPECT_EQ(log_line_for_listing("benchmark", bench), "benchmark b\n");
}

}  // namespace
}  // namespace harness
