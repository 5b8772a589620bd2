#pragma once
// Integers as messages and reports write them: plain decimal digits, a '-' before a negative value,
// no grouping, whatever the locale.

#include <charconv>
#include <concepts>
#include <string>

namespace harness {

template <std::integral Int>
std::string decimal(Int value) {
  char buffer[24];  // the 20 digits of the largest 64-bit value, or a sign and 19
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace harness
