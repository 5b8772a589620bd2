#pragma once
// The one parser of unsigned decimal integers, for options and environment settings.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace harness {

// Why a text did not read as a number.
enum class IntError { empty, invalid_digit, too_large };

// The reason text that messages quote inside "(error: ...)".
std::string_view int_error_reason(IntError error);

// A value, or the reason it did not read.
template <class T>
struct IntRead {
  std::optional<T> value;
  IntError error = IntError::empty;  // meaningful only without a value
};

// Reads one optional leading "+" and then one or more digits, nothing else. Fails with `empty` for
// "", `invalid_digit` for any other character (a "-" or a lone "+" included), `too_large` when the
// digits exceed the target; the first fault from the left decides.
IntRead<std::uint64_t> read_u64(std::string_view text);
// The same for the machine word (thread counts).
IntRead<std::size_t> read_usize(std::string_view text);

// A duration in seconds: digits, optionally followed by "." and more digits (at least one digit in
// all; no sign, no exponent). Decimals past the ninth are dropped. Empty for any other text and for a
// value beyond what nanoseconds hold.
std::optional<std::chrono::nanoseconds> read_seconds(std::string_view text);

}  // namespace harness
