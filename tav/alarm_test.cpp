/*
 * Pins down the exact text of stored alarms: timestamps, the JSON line and the shape of ids. The
 * first two are compared with literal strings. Ids are random, so they are checked for length,
 * prefix, alphabet and two draws that differ.
 */
#include "tav/alarm.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tav {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

TEST(FormatUtc, IsoDateAndTimeWithZ) {
  // The rows include the leap day of a century year divisible by 400, and one second before the
  // epoch, which must fall on the previous day.
  const struct {
    long long epoch_seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_utc(sys_seconds(seconds(c.epoch_seconds))), c.text);
  }
}

TEST(AlarmJsonLine, OneObjectPerLineWithFieldsInOrder) {
  Alarm alarm;
  alarm.id = "alm-0123456789ab";
  alarm.agent_id = "test-id";
  alarm.created = sys_seconds(seconds(1700000000));
  alarm.due = alarm.created + std::chrono::hours(1);
  // The line feed, quotes and backslash must come out escaped, which leaves one raw line feed, at
  // the end of the line.
  alarm.body = "reminder from file\n\"quoted\" C:\\x";
  EXPECT_EQ(alarm_json_line(alarm),
            "{\"id\":\"alm-0123456789ab\",\"agent\":\"test-id\",\"due\":\"2023-11-14T23:13:20Z\","
            "\"created\":\"2023-11-14T22:13:20Z\",\"body\":\"reminder from file\\n\\\"quoted\\\" "
            "C:\\\\x\"}\n");
}

TEST(RandomAlarmId, TwelveLowerCaseHexDigitsThatDiffer) {
  const auto first = random_alarm_id();
  const auto second = random_alarm_id();
  ASSERT_TRUE(first.ok()) << first.reason();
  ASSERT_TRUE(second.ok()) << second.reason();
  for (const std::string& id : {first.value(), second.value()}) {
    ASSERT_EQ(id.size(), 16u) << id;
    EXPECT_EQ(id.substr(0, 4), "alm-");
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos) << id;
  }
  // 48 random bits: two equal draws mean the source is not random.
  EXPECT_NE(first.value(), second.value());
}

}  // namespace
}  // namespace tav
