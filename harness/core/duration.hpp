#pragma once
// A non-negative duration held as whole seconds plus nanoseconds.

#include <chrono>
#include <compare>
#include <cstdint>

namespace harness {

struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;  // 0 to 999 999 999

  static Duration from_millis(std::uint64_t ms) {
    return {ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000)};
  }
  static Duration from_chrono(std::chrono::nanoseconds ns) {
    auto n = ns.count() < 0 ? 0 : static_cast<std::uint64_t>(ns.count());
    return {n / 1'000'000'000, static_cast<std::uint32_t>(n % 1'000'000'000)};
  }
  // Seconds as a real, for display.
  double as_secs_f64() const { return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9; }

  // Seconds first, then nanoseconds.
  friend auto operator<=>(const Duration&, const Duration&) = default;
};

}  // namespace harness
