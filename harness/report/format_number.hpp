#pragma once
// Numbers formatted for the report forms: fixed decimals, shortest reals, thousands separators.

#include <string>

#include "harness/core/duration.hpp"

namespace harness {

// `value` with exactly `decimals` decimals, rounded to nearest (exact ties to even), e.g. 0.0525 -> "0.052"
// for 3. Independent of the C locale.
std::string format_fixed(double value, int decimals);

// The shortest decimal form that reads back as the same double, never with an exponent: 2.0 -> "2",
// 0.0123 -> "0.0123", 1e21 -> "1000000000000000000000". Non-finite values give "inf" / "nan" forms.
std::string format_real(double value);

// A duration as seconds in the shortest real form: whole seconds plus nanoseconds / 1e9.
std::string format_seconds(Duration time);

// Groups of three digits separated by ",", with two decimals: 1234567.891 -> "1,234,567.89",
// 12.5 -> "12.50", 1000 -> "1,000.00". Negative and NaN values count as 0.
std::string format_thousands(double value);

}  // namespace harness
