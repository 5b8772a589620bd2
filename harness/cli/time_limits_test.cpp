/*
 * Checks read_time_limits, is_warn and is_critical through the values and messages they yield.
 * Settings come from map_env rather than the process environment, so each case sees exactly the
 * variables it lists. Apart from the defaults, the tests are table driven: a loop runs the rows
 * and SCOPED_TRACE names the failing one. They cover accepted values, rejected values with the
 * exact panic text, and the boundaries where a time reaches a limit.
 */
#include "harness/cli/time_settings.hpp"

#include <gtest/gtest.h>

#include "harness/cli/test_support.hpp"

namespace harness {
namespace {

using fixtures::EnvMap;
using fixtures::map_env;
using fixtures::panic_message;

Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

TEST(TimeLimits, DefaultsPerKind) {
  TimeLimits limits = read_time_limits(true, map_env({}));
  EXPECT_TRUE(limits.fail_on_critical);
  EXPECT_EQ(limits.unit, (ThresholdPair{ms(50), ms(100)}));
  EXPECT_EQ(limits.integration, (ThresholdPair{ms(500), ms(1000)}));
  EXPECT_EQ(limits.doc, (ThresholdPair{ms(500), ms(1000)}));
  EXPECT_FALSE(read_time_limits(false, map_env({})).fail_on_critical);
}

TEST(TimeLimits, AcceptedSettings) {
  struct Row {
    std::string value;
    Duration warn;
    Duration critical;
  };
  // Durations in braces are seconds and nanoseconds, so 1500 ms is {1, 500'000'000} and 2001 ms is
  // {2, 1'000'000}. Equal bounds, zeros and a leading plus sign are accepted.
  const Row rows[] = {
      {"500,2000", {0, 500'000'000}, {2, 0}},
      {"100,100", ms(100), ms(100)},
      {"+500,+2000", ms(500), ms(2000)},
      {"0,0", {0, 0}, {0, 0}},
      {"1500,2001", {1, 500'000'000}, {2, 1'000'000}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    // Each variable lands in its own kind only.
    TimeLimits limits = read_time_limits(
        false, map_env({{"TEST_TIME_UNIT", row.value}, {"TEST_TIME_DOCTEST", row.value}}));
    EXPECT_EQ(limits.unit, (ThresholdPair{row.warn, row.critical}));
    EXPECT_EQ(limits.doc, (ThresholdPair{row.warn, row.critical}));
    EXPECT_EQ(limits.integration, (ThresholdPair{ms(500), ms(1000)}));
    // Set alone, the integration variable must leave the unit defaults untouched.
    limits = read_time_limits(false, map_env({{"TEST_TIME_INTEGRATION", row.value}}));
    EXPECT_EQ(limits.integration, (ThresholdPair{row.warn, row.critical}));
    EXPECT_EQ(limits.unit, (ThresholdPair{ms(50), ms(100)}));
  }
}

TEST(TimeLimits, MalformedSettingsStopWithTheirMessage) {
  struct Row {
    EnvMap env;
    std::string message;
  };
  // Ends in a space because the rejected text follows directly; a row expecting this prefix alone
  // has an empty part, as in ",100".
  const std::string unit_number = "Duration value in variable TEST_TIME_UNIT is expected to be a number, but got ";
  // A space is not skipped, so "500, 2000" fails on " 2000". 18446744073709551616 is 2 to the
  // power 64, one more than a 64-bit unsigned value can hold.
  const Row rows[] = {
      {{{"TEST_TIME_UNIT", "500"}},
       "Duration variable TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 500"},
      {{{"TEST_TIME_UNIT", ""}},
       "Duration variable TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got "},
      {{{"TEST_TIME_UNIT", "500, 2000"}}, unit_number + " 2000"},
      {{{"TEST_TIME_UNIT", ",100"}}, unit_number},
      {{{"TEST_TIME_UNIT", "100,"}}, unit_number},
      {{{"TEST_TIME_UNIT", "1,2,3"}}, unit_number + "2,3"},
      {{{"TEST_TIME_UNIT", "-1,5"}}, unit_number + "-1"},
      // The warn part is read first.
      {{{"TEST_TIME_UNIT", "abc,xyz"}}, unit_number + "abc"},
      {{{"TEST_TIME_UNIT", "18446744073709551616,1"}}, unit_number + "18446744073709551616"},
      {{{"TEST_TIME_UNIT", "200,100"}}, "Test execution warn time should be less or equal to the critical time"},
      // Read in the order unit, integration, doctest; the first bad one decides.
      {{{"TEST_TIME_INTEGRATION", "x"}, {"TEST_TIME_DOCTEST", "y"}},
       "Duration variable TEST_TIME_INTEGRATION expected to have 2 numbers separated by comma, but got x"},
      {{{"TEST_TIME_UNIT", "1"}, {"TEST_TIME_INTEGRATION", "x"}},
       "Duration variable TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 1"},
      {{{"TEST_TIME_DOCTEST", "3,2"}}, "Test execution warn time should be less or equal to the critical time"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    auto env = map_env(row.env);
    // A body that returns normally yields no message, which is unequal to any expected text, so an
    // accepted bad setting fails here.
    EXPECT_EQ(panic_message([&] { read_time_limits(false, env); }), row.message);
  }
}

TEST(TimeLimits, Classification) {
  // Zero unit limits make even a time of zero reach both limits, which shows that the comparisons
  // include the limit itself.
  TimeLimits limits = read_time_limits(true, map_env({{"TEST_TIME_UNIT", "0,0"}}));
  struct Row {
    TestKind kind;
    Duration time;
    bool warn;
    bool critical;
  };
  // Rows sit on both sides of a limit: 499 and 500 ms around the warn limit, 999'999'999 ns and 1
  // s around the critical limit of 1000 ms.
  const Row rows[] = {
      {TestKind::integration, ms(499), false, false},
      {TestKind::integration, ms(500), true, false},
      {TestKind::integration, ms(600), true, false},
      {TestKind::integration, ms(1000), true, true},
      {TestKind::doc, {0, 999'999'999}, true, false},
      {TestKind::doc, {1, 0}, true, true},
      {TestKind::unit, {0, 0}, true, true},
      // Fixed limits for tests of no known kind, whatever the settings say.
      {TestKind::unknown, {59, 999'999'999}, false, false},
      {TestKind::unknown, {60, 0}, true, false},
      {TestKind::unknown, {119, 999'999'999}, true, false},
      {TestKind::unknown, {120, 0}, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.kind)) + " at " + std::to_string(row.time.secs) + "s " +
                 std::to_string(row.time.nanos) + "ns");
    EXPECT_EQ(is_warn(limits, row.kind, row.time), row.warn);
    EXPECT_EQ(is_critical(limits, row.kind, row.time), row.critical);
  }
}

}  // namespace
}  // namespace harness
