/*
 * Builds what gets stored for an alarm: an id from the system's random source, UTC timestamps, and
 * one line of JSON that joins them with the agent and the body. The line builder calls the
 * timestamp formatter for both times, and the formatter pads each number through one helper.
 * Nothing here touches a file or keeps state between calls.
 */
#include "tav/alarm.hpp"

#include <cstdint>
#include <exception>
#include <random>

#include "tav/json.hpp"

namespace tav {

namespace {

// Appends `value` in decimal, left-padded with zeros to `width` digits.
void append_padded(std::string& out, long long value, int width) {
  // The sign is not counted in `width`: -5 at width 4 becomes -0005.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

}  // namespace

std::string format_utc(std::chrono::sys_seconds t) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the time of day non-negative before 1970: -1 second
  // is day -1 at 23:59:59.
  const auto day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{t - day};
  std::string out;
  append_padded(out, static_cast<int>(date.year()), 4);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.day()), 2);
  out += 'T';
  append_padded(out, time.hours().count(), 2);
  out += ':';
  append_padded(out, time.minutes().count(), 2);
  out += ':';
  append_padded(out, time.seconds().count(), 2);
  out += 'Z';
  return out;
}

std::string alarm_json_line(const Alarm& alarm) {
  std::string line = "{\"id\":\"" + json_escape(alarm.id) + "\",\"agent\":\"" +
                     json_escape(alarm.agent_id) + "\",\"due\":\"" + format_utc(alarm.due) +
                     "\",\"created\":\"" + format_utc(alarm.created) + "\",\"body\":\"" +
                     json_escape(alarm.body) + "\"}\n";
  return line;
}

Result<std::string> random_alarm_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t bits = 0;
  try {
    std::random_device source;
    // random_device yields 32 bits at a time; two draws cover the 48 bits of the id.
    bits = (static_cast<std::uint64_t>(source()) << 32) | source();
  } catch (const std::exception& e) {
    return Problem{std::string("no random source: ") + e.what()};
  }
  std::string id = "alm-";
  // Twelve steps, from bits 47..44 down to 3..0; the top 16 of the 64 bits are dropped.
  for (int shift = 44; shift >= 0; shift -= 4) id += kHex[(bits >> shift) & 0xF];
  return id;
}

}  // namespace tav
