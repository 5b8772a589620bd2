// The check macro over any expression. GoogleTest's own macros share the file, so the short name is
// off and the checks are spelt HARNESS_CHECK.
#define HARNESS_NO_SHORT_MARKERS
#include "harness/core/expression.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/core/panic.hpp"
#include "harness/core/test_support.hpp"

namespace harness {
namespace {

using fixtures::failure_of;

// Neither enumerator has a text form of its own, so the failed check prints the underlying
// numbers. With 1 and 7, blue's printed 7 can't be confused with its position in the list.
enum class Colour { red = 1, blue = 7 };

// Equality is false even for two identical objects, so a check with == on this type fails and has
// to describe values that can't be printed.
struct NoTextForm {
  bool operator==(const NoTextForm&) const { return false; }
};

TEST(Check, ShowsTheExpressionAndBothSides) {
  const int count = 2;
  // The trailing space is the only difference from "sort"; the quotes around printed strings make
  // it visible.
  const std::string name = "sort ";
  // The left side is shown evaluated: count + 1 prints as 3, while the source text stays in the
  // first line.
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(count + 1 == 4); }), "check failed: count + 1 == 4\n  left:  3\n  right: 4");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(name == "sort"); }),
            "check failed: name == \"sort\"\n  left:  \"sort \"\n  right: \"sort\"");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(count >= 3); }), "check failed: count >= 3\n  left:  2\n  right: 3");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(count != 2); }), "check failed: count != 2\n  left:  2\n  right: 2");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(count < 1); }), "check failed: count < 1\n  left:  2\n  right: 1");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(count + 1 == 3); }), "(passed)");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(name.size() > 2u); }), "(passed)");
}

TEST(Check, ShowsValuesOfEveryKindReadably) {
  const std::optional<int> none;
  const std::vector<int> numbers{1, 2, 3};
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(none == std::optional<int>(5)); }),
            "check failed: none == std::optional<int>(5)\n  left:  nullopt\n  right: 5");
  // The comma inside the braces is not shielded by parentheses, so the preprocessor splits the
  // argument there. This compiles only while HARNESS_CHECK accepts a variable number of arguments.
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(numbers == std::vector<int>{1, 2}); }),
            "check failed: numbers == std::vector<int>{1, 2}\n  left:  {1, 2, 3}\n  right: {1, 2}");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(Colour::red == Colour::blue); }),
            "check failed: Colour::red == Colour::blue\n  left:  1\n  right: 7");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK('a' == '\n'); }), "check failed: 'a' == '\\n'\n  left:  'a'\n  right: '\\n'");
  // Doubles need enough digits to tell the sides apart; at six digits both would read 0.3.
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(0.1 + 0.2 == 0.3); }),
            "check failed: 0.1 + 0.2 == 0.3\n  left:  0.30000000000000004\n  right: 0.3");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(NoTextForm{} == NoTextForm{}); }),
            "check failed: NoTextForm{} == NoTextForm{}\n  left:  (no text form)\n  right: (no text form)");
}

TEST(Check, AnExpressionWithoutComparisonIsCheckedForTruth) {
  const bool ready = false;
  const int* missing = nullptr;
  const std::optional<int> none;
  // A failed bool gets no value line, since it could only be false.
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(ready); }), "check failed: ready");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(none); }), "check failed: none\n  value: nullopt");
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(missing); }), "check failed: missing\n  value: nullptr");
  // A null const char* has to print as nullptr; reading it as a string would dereference null.
  const char* no_text = nullptr;
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(no_text); }), "check failed: no_text\n  value: nullptr");
  // The inner parentheses reduce the whole condition to one bool, true here, before the check sees
  // it.
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK((ready || true)); }), "(passed)");
}

TEST(Check, TextsOfSeveralLinesComeWithALineDiff) {
  const std::string listed = "1. buy milk\n2. call Bob\n";
  // The diff keeps the quoted, escaped form of each line. The shared first line is indented
  // without a sign, and the second appears once per side.
  EXPECT_EQ(failure_of([&] { HARNESS_CHECK(listed == "1. buy milk\n2. call Ann\n"); }),
            "check failed: listed == \"1. buy milk\\n2. call Ann\\n\"\n"
            "  left:  \"1. buy milk\\n2. call Bob\\n\"\n"
            "  right: \"1. buy milk\\n2. call Ann\\n\"\n"
            "  diff (- left, + right):\n"
            "      \"1. buy milk\\n\"\n"
            "    - \"2. call Bob\\n\"\n"
            "    + \"2. call Ann\\n\"");
}

TEST(Check, FailsAtTheLineOfTheCheck) {
  // The offset counts from this line to the check two lines below, so a line added or removed
  // between them breaks the expectation.
  const int line = __LINE__ + 2;
  try {
    HARNESS_CHECK(1 == 2);
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.where().line(), static_cast<std::uint_least32_t>(line));
  }
}

}  // namespace
}  // namespace harness
