#pragma once
// A non-negative duration held as whole seconds plus nanoseconds.

#include <compare>
#include <cstdint>

namespace harness {

struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;  // 0 to 999 999 999

  static Duration from_millis(std::uint64_t ms) {
    return {ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000)};
  }
  // A negative count gives zero.
  static Duration from_nanos(std::int64_t count) {
    const auto n = count < 0 ? 0 : static_cast<std::uint64_t>(count);
    return {n / 1'000'000'000, static_cast<std::uint32_t>(n % 1'000'000'000)};
  }
  // A std::chrono duration counted in nanoseconds (a clock difference). A template, so that this
  // header, which nearly every file includes, does without <chrono>.
  template <class Nanoseconds>
  static Duration from_chrono(Nanoseconds ns) {
    static_assert(Nanoseconds::period::num == 1 && Nanoseconds::period::den == 1'000'000'000,
                  "convert to std::chrono::nanoseconds first");
    return from_nanos(static_cast<std::int64_t>(ns.count()));
  }
  // Seconds as a real, for display.
  double as_secs_f64() const { return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9; }

  // Seconds first, then nanoseconds.
  friend auto operator<=>(const Duration&, const Duration&) = default;
};

}  // namespace harness
