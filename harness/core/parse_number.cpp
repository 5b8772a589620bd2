/*
 * Turns decimal text into unsigned integers or a duration, scanning from the left and stopping at
 * the first fault. The integer readers share one scan that takes the target's largest value as its
 * limit and tells the kinds of fault apart. The duration reader works apart from it, in signed
 * nanoseconds, and gives no reason when it fails.
 */
#include "harness/core/parse_number.hpp"

#include <cstdint>
#include <limits>

namespace harness {
namespace {

IntRead<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t max) {
  if (text.empty()) return {std::nullopt, IntError::empty};
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return {std::nullopt, IntError::invalid_digit};
  std::uint64_t value = 0;
  // Scanning left to right: a bad character decides only if no overflow happened before it.
  for (char c : digits) {
    if (c < '0' || c > '9') return {std::nullopt, IntError::invalid_digit};
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. For a limit of 18446744073709551615 and
    // value 1844674407370955161, a next digit 5 passes, while 6 lowers the bound to
    // 1844674407370955160 and fails.
    if (value > (max - digit) / 10) return {std::nullopt, IntError::too_large};
    value = value * 10 + digit;
  }
  // The error is a filler here; callers look at value first.
  return {value, IntError::empty};
}

}  // namespace

std::string_view int_error_reason(IntError error) {
  switch (error) {
    case IntError::empty:
      return "cannot parse integer from empty string";
    case IntError::invalid_digit:
      return "invalid digit found in string";
    case IntError::too_large:
      return "number too large to fit in target type";
  }
  return "invalid digit found in string";
}

IntRead<std::uint64_t> read_u64(std::string_view text) {
  return read_unsigned(text, std::numeric_limits<std::uint64_t>::max());
}

IntRead<std::size_t> read_usize(std::string_view text) {
  auto read = read_unsigned(text, std::numeric_limits<std::size_t>::max());
  if (!read.value) return {std::nullopt, read.error};
  // The cast loses nothing, as the scan was limited to what size_t holds.
  return {static_cast<std::size_t>(*read.value), read.error};
}

}  // namespace harness

namespace harness {

std::optional<std::chrono::nanoseconds> read_seconds(std::string_view text) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  // One second below the full quotient, 9223372035, so that any fraction added later still fits.
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / kPerSecond - 1;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Refuses "1." while ".25" passes with an empty whole part.
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    // Checked after each digit, which keeps the next multiplication by ten far from overflow.
    if (seconds > kMaxSeconds) return std::nullopt;
  }
  std::int64_t nanos = 0;
  std::int64_t scale = kPerSecond;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "2.5" the scale drops to 100000000 and adds 500000000. At the tenth decimal it reaches
    // 0, so further digits are still checked but add nothing.
    scale /= 10;
    nanos += (c - '0') * scale;
  }
  return std::chrono::nanoseconds(seconds * kPerSecond + nanos);
}

}  // namespace harness
