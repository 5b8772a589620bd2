/*
 * Feeds tables of texts to the number and duration readers and compares each result with the value
 * or fault expected. A trace names the row's text, so a failure inside a loop can be tied to its
 * input. The rows sit close to the limits: the largest accepted value, the next one up, and texts
 * with two faults where the order decides.
 */
#include "harness/core/parse_number.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

namespace harness {
namespace {

struct NumberRow {
  std::string text;
  std::optional<std::uint64_t> value;  // expected value, or nothing when it must fail
  // Compared only in rows without a value, because a successful read leaves the error without
  // meaning.
  IntError error = IntError::empty;
};

TEST(NumberReader, ReadsValuesAndGivesTheFirstFaultFromTheLeft) {
  // Leading zeros don't switch to octal, so "007" is 7. The pair ending in 615 and 616 straddles
  // the 64-bit limit. In the row ending in "0x" the twentieth digit already overflows, so the scan
  // never reaches the x; in "1x8446744073709551616" it stops at the second character.
  const NumberRow rows[] = {
      {"0", 0},
      {"+0", 0},
      {"42", 42},
      {"+2", 2},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"+18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"", std::nullopt, IntError::empty},
      {"+", std::nullopt, IntError::invalid_digit},
      {"-", std::nullopt, IntError::invalid_digit},
      {"-1", std::nullopt, IntError::invalid_digit},
      {"-0", std::nullopt, IntError::invalid_digit},
      {"++1", std::nullopt, IntError::invalid_digit},
      {"+-1", std::nullopt, IntError::invalid_digit},
      {" 1", std::nullopt, IntError::invalid_digit},
      {"1 ", std::nullopt, IntError::invalid_digit},
      {"0x10", std::nullopt, IntError::invalid_digit},
      {"1_000", std::nullopt, IntError::invalid_digit},
      {"18446744073709551616", std::nullopt, IntError::too_large},
      {"99999999999999999999999", std::nullopt, IntError::too_large},
      // Overflow is met before the bad character, and the other way round.
      {"184467440737095516160x", std::nullopt, IntError::too_large},
      {"1x8446744073709551616", std::nullopt, IntError::invalid_digit},
  };
  for (const auto& row : rows) {
    // The quotes make a leading or trailing space in the text visible in a failure message.
    SCOPED_TRACE("text \"" + row.text + "\"");
    auto wide = read_u64(row.text);
    auto word = read_usize(row.text);
    EXPECT_EQ(wide.value, row.value);
    if (!row.value) {
      EXPECT_EQ(wide.error, row.error);
    }
    // Both targets are 64 bits wide where the machine word is.
    if constexpr (sizeof(std::size_t) == sizeof(std::uint64_t)) {
      // Checked only for a 64-bit size_t, since the largest rows would not fit a narrower one and
      // the expected values would differ.
      EXPECT_EQ(word.value, row.value);
      if (!row.value) {
        EXPECT_EQ(word.error, row.error);
      }
    }
  }
}

// Compared word for word because messages quote these reasons, so rewording one changes what users
// read.
TEST(NumberReader, ReasonTexts) {
  EXPECT_EQ(int_error_reason(IntError::empty), "cannot parse integer from empty string");
  EXPECT_EQ(int_error_reason(IntError::invalid_digit), "invalid digit found in string");
  EXPECT_EQ(int_error_reason(IntError::too_large), "number too large to fit in target type");
}

TEST(SecondsReader, WholeAndFractionalSecondsOnly) {
  using std::chrono::nanoseconds;
  struct Row {
    std::string text;
    std::optional<nanoseconds> value;
  };
  // 9223372035 is the largest whole number of seconds accepted; one more is refused even though it
  // would fit without a fraction. "1.5.2" fails because the text is split at the first point,
  // which leaves the second among the decimals, where only digits are allowed.
  const Row rows[] = {
      {"30", nanoseconds(30'000'000'000)},
      {"2.5", nanoseconds(2'500'000'000)},
      {".25", nanoseconds(250'000'000)},
      {"0.000000001", nanoseconds(1)},
      {"0.0000000019", nanoseconds(1)},  // decimals past the ninth are dropped
      {"0", nanoseconds(0)},             // a number; whether 0 will do is the caller's to say
      {"9223372035", nanoseconds(9'223'372'035'000'000'000)},
      {"9223372036", std::nullopt},  // beyond what nanoseconds hold
      {"", std::nullopt},
      {".", std::nullopt},
      {"1.", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.5.2", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\"");
    // Comparing optionals covers both outcomes at once: an empty expectation requires a refusal,
    // and nanoseconds(0) requires a successful read of zero.
    EXPECT_EQ(read_seconds(row.text), row.value);
  }
}

}  // namespace
}  // namespace harness
