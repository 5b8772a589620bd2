#include "harness/report/format_number.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace harness {

std::string format_fixed(double value, int decimals) {
  // A value below half a unit of the last decimal place, and not negative, is zeros: a run that took a
  // few milliseconds shows "0.00" without the general conversion, whose code and tables a short process
  // would page in for this one line. Each bound is the double nearest half a unit; no double lies
  // between the two, so a value below the bound is below the half itself.
  static constexpr double kHalfUnit[] = {5e-1, 5e-2, 5e-3, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9};
  if (decimals >= 0 && decimals < static_cast<int>(std::size(kHalfUnit)) && value >= 0 && !std::signbit(value) &&
      value < kHalfUnit[decimals]) {
    std::string zeros = "0";
    if (decimals > 0) zeros.append(".").append(static_cast<std::size_t>(decimals), '0');
    return zeros;
  }
  // Large enough for the integral digits of any double (309) plus the decimals asked for here.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::string format_real(double value) {
  char buf[400];
  // Fixed form without a precision is the shortest fixed form that round-trips.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string format_seconds(Duration time) { return format_real(time.as_secs_f64()); }

namespace {

// The integer part of a non-negative value, saturating instead of overflowing.
std::uint64_t whole(double x) {
  if (!(x >= 0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// What std::fmod(x, p) gives for x >= 0 and a divisor p below 2^32, exactly, without the maths
// library: fmod is the one function this program would load that library for, and loading it costs
// every start of the process a shared object's mapping and relocation.
double remainder_by(double x, std::uint64_t p) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  if (x < 9223372036854775808.0) {
    // The fraction below the units is exact, and so is adding it back to the remainder of the
    // integer part, which holds no more significant bits than x does.
    const auto integral = static_cast<std::uint64_t>(x);
    return static_cast<double>(integral % p) + (x - static_cast<double>(integral));
  }
  // x = mantissa * 2^exponent with exponent >= 11: an integer whose remainder is that of the
  // mantissa's times that of the power of two, each below p, so every product fits 64 bits.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1075;
  std::uint64_t remainder = mantissa % p;
  for (std::uint64_t base = 2 % p; exponent > 0; exponent >>= 1, base = base * base % p) {
    if (exponent & 1) remainder = remainder * base % p;
  }
  return static_cast<double>(remainder);
}

std::string zero_filled(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

std::string format_thousands(double value) {
  double x = value >= 0 ? value : 0;  // also turns NaN into 0
  std::string out;
  bool written = false;
  for (std::uint64_t power : {1'000'000'000ULL, 1'000'000ULL, 1'000ULL, 1ULL}) {
    const double p = static_cast<double>(power);
    if (written || x / p >= 1 || power == 1) {
      if (power == 1) {
        std::string group = format_fixed(x, 2);
        out += written ? zero_filled(std::move(group), 6) : group;
      } else {
        // Integer division of the integer part: exact, where dividing the real could round up.
        std::string group = std::to_string(whole(x) / power);
        out += written ? zero_filled(std::move(group), 3) : group;
        out += ',';
      }
      written = true;
    }
    x = remainder_by(x, power);
  }
  return out;
}

}  // namespace harness
