#pragma once
// The stored form of an alarm: its id, its timestamps and its line in the alarm file.

#include <chrono>
#include <string>

#include "tav/result.hpp"

namespace tav {

// One scheduled reminder.
struct Alarm {
  std::string id;         // "alm-" and 12 lower-case hex digits
  std::string agent_id;
  std::chrono::sys_seconds due;
  std::chrono::sys_seconds created;
  std::string body;       // byte-exact, as received
};

// `t` in UTC as "YYYY-MM-DDTHH:MM:SSZ".
std::string format_utc(std::chrono::sys_seconds t);

// The alarm as one JSON object with the fields id, agent, due, created and body, in that order,
// ending with a line feed. Body bytes other than those `json_escape` escapes are kept as they are.
std::string alarm_json_line(const Alarm& alarm);

// A fresh id "alm-" followed by 12 lower-case hex digits drawn from std::random_device. Fails when
// the system has no random source to offer.
Result<std::string> random_alarm_id();

}  // namespace tav
