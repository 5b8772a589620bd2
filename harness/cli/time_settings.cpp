/*
 * Reads the warn and critical limits for unit, integration and doc tests from environment
 * variables, each holding two millisecond counts. An unset variable keeps the default pair; a set
 * one must parse completely or the read ends in a panic through fail.
 */
#include "harness/cli/time_settings.hpp"

#include <string>

#include "harness/core/parse_number.hpp"
#include "harness/core/panic.hpp"

namespace harness {
namespace {

ThresholdPair pair_from_millis(std::uint64_t warn, std::uint64_t critical) {
  return {Duration::from_millis(warn), Duration::from_millis(critical)};
}

// One "WARN,CRITICAL" setting in milliseconds, or `fallback` when the variable is unset.
ThresholdPair read_setting(std::string_view variable, ThresholdPair fallback, const EnvLookup& env) {
  std::optional<std::string> value = env(variable);
  // Only an unset variable falls back; one set to an empty string goes on and fails for want of a
  // comma.
  if (!value) return fallback;
  std::string name(variable);
  auto comma = value->find(',');
  if (comma == std::string::npos) {
    fail("Duration variable " + name + " expected to have 2 numbers separated by comma, but got " + *value);
  }
  auto read_part = [&](const std::string& part) {
    auto read = read_u64(part);
    if (!read.value) {
      fail("Duration value in variable " + name + " is expected to be a number, but got " + part);
    }
    return *read.value;
  };
  // Everything after the first comma is the critical part, so a second comma makes it fail.
  std::uint64_t warn = read_part(value->substr(0, comma));
  std::uint64_t critical = read_part(value->substr(comma + 1));
  // Equal values pass, so "100,100" is accepted while "200,100" is not.
  if (warn > critical) fail("Test execution warn time should be less or equal to the critical time");
  return pair_from_millis(warn, critical);
}

}  // namespace

TimeLimits read_time_limits(bool fail_on_critical, const EnvLookup& env) {
  TimeLimits limits;
  limits.fail_on_critical = fail_on_critical;
  // The order decides which of several bad settings is reported, since the first failure ends the
  // call.
  limits.unit = read_setting("TEST_TIME_UNIT", pair_from_millis(50, 100), env);
  limits.integration = read_setting("TEST_TIME_INTEGRATION", pair_from_millis(500, 1000), env);
  limits.doc = read_setting("TEST_TIME_DOCTEST", pair_from_millis(500, 1000), env);
  return limits;
}

}  // namespace harness
