/*
 * Checks the expansion through its public function, mostly with tables that pair a capability and
 * its parameters with the exact bytes expected. Successful tables go through one shared checker,
 * while the error table looks at the kind and presence of a message. Variables are fresh for each
 * table entry, so the test of their lifetime calls the function directly with one shared object.
 */
#include "harness/term/expand.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace harness {
namespace {

// Three ranges of colour in one string: below 8 it prints 3 and the number, below 16 it prints 9
// and the number less 8, so 9 gives 91, and from there on the 38;5;n form.
constexpr const char* kSetaf256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

platform::Result<std::string> expand(std::string_view cap, std::vector<TermValue> params = {}) {
  TermVariables vars;
  return expand_capability(cap, params, vars);
}

// The error table shares this type and leaves expected empty, since it never reads it.
struct Case {
  std::string_view cap;
  std::vector<TermValue> params;
  std::string expected;
};

// An expansion that fails ends the whole table at that entry, because there is no value to
// compare; a wrong result is reported and the next entry still runs.
void check_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto out = expand(c.cap, c.params);
    ASSERT_TRUE(out) << c.cap << ": " << out.error().debug();
    EXPECT_EQ(out.value(), c.expected) << c.cap;
  }
}

// The entries 7, 8, 15 and 16 sit on both sides of the range limits in the 256-colour string.
// Doubling %i shows that it adds up and leaves the third parameter alone.
TEST(Expand, ColourAndCursorCapabilities) {
  check_cases({
      {kSetaf256, {0}, "\x1b[30m"},
      {kSetaf256, {1}, "\x1b[31m"},
      {kSetaf256, {7}, "\x1b[37m"},
      {kSetaf256, {8}, "\x1b[90m"},
      {kSetaf256, {9}, "\x1b[91m"},
      {kSetaf256, {15}, "\x1b[97m"},
      {kSetaf256, {16}, "\x1b[38;5;16m"},
      {kSetaf256, {200}, "\x1b[38;5;200m"},
      {"\x1b[3%p1%dm", {2}, "\x1b[32m"},
      {"\x1b[%i%p1%d;%p2%dH", {3, 4}, "\x1b[4;5H"},
      {"%i%i%p1%d,%p2%d,%p3%d", {1, 1, 1}, "3,3,1"},
      {"\x1b(B\x1b[m", {}, "\x1b(B\x1b[m"},
      {"100%%", {}, "100%"},
      // Missing parameters are 0; a string parameter is left alone by %i.
      {"%p9%d", {}, "0"},
      {"%i%p1%s", {std::string("ab")}, "ab"},
  });
}

// Operands that do not commute fix the order of popping, and -7 / 2 giving -3 fixes rounding
// towards zero. INT_MIN is built as 2147483647 + 1 because a constant cannot hold it.
TEST(Expand, StackArithmeticAndVariables) {
  check_cases({
      {"%p1%p2%+%d", {3, 4}, "7"},
      {"%p1%p2%-%d", {10, 3}, "7"},
      {"%p1%p2%*%d", {6, 7}, "42"},
      {"%p1%p2%/%d", {17, 5}, "3"},
      {"%p1%p2%/%d", {-7, 2}, "-3"},
      {"%p1%p2%m%d", {17, 5}, "2"},
      {"%p1%p2%&%d", {12, 10}, "8"},
      {"%p1%p2%|%d", {12, 10}, "14"},
      {"%p1%p2%^%d", {12, 10}, "6"},
      {"%p1%p2%=%d%p1%p1%=%d", {3, 4}, "01"},
      {"%p1%p2%>%d%p1%p2%<%d", {5, 3}, "10"},
      {"%p1%p2%A%d%p1%p2%O%d", {1, 0}, "01"},
      {"%p1%!%d%p2%!%d%p1%~%d", {0, 5}, "10-1"},
      {"%{42}%d%'A'%d%'%'%c", {}, "4265%"},
      {"%p1%c%p2%c", {72, 105}, "Hi"},
      {"%p1%s%p1%l%d", {std::string("hello")}, "hello5"},
      {"%p1%Pa%ga%ga%+%d", {5}, "10"},
      {"%p1%PZ%gZ%gZ%*%d", {6}, "36"},
      {"%gb%d%gB%d", {}, "00"},
      {"%p1%Pa%p2%Pb%gb%ga%-%d", {2, 9}, "7"},
      // 32-bit numbers wrap, and INT_MIN / -1 does not trap.
      {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
      {"%{2147483647}%{1}%+%{0}%{1}%-%/%d", {}, "-2147483648"},
      {"%{2147483647}%{1}%+%{0}%{1}%-%m%d", {}, "0"},
  });
}

// Both calls must use the same variables object. The first stores 7 under A and a; the second
// reads 7 from A but 0 from a.
TEST(Expand, StaticVariablesOutliveAnExpansionDynamicOnesDoNot) {
  TermVariables vars;
  const std::vector<TermValue> seven = {7};
  ASSERT_TRUE(expand_capability("%p1%PA%p1%Pa", seven, vars));
  auto out = expand_capability("%gA%d %ga%d", {}, vars);
  ASSERT_TRUE(out) << out.error().debug();
  EXPECT_EQ(out.value(), "7 0");
}

// The chain puts its further tests in else-parts without a new %?, so for 2 the first %t skips to
// the next test, and the %e after "two" skips all that is left.
TEST(Expand, Conditionals) {
  const char* nested = "%?%p1%t%?%p2%tA%eB%;%eC%;.";
  const char* chain = "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;";
  check_cases({
      {"%?%p1%tyes%eno%;", {1}, "yes"},
      {"%?%p1%tyes%eno%;", {0}, "no"},
      {"%?%p1%tyes%;!", {0}, "!"},
      {nested, {1, 1}, "A."},
      {nested, {1, 0}, "B."},
      {nested, {0, 1}, "C."},
      {chain, {1}, "one"},
      {chain, {2}, "two"},
      {chain, {3}, "three"},
      {chain, {4}, "other"},
      // A skipped part may hold a '%' character constant and nested conditionals.
      {"%?%p1%t%'%'%c%?%p1%tx%;%;y", {0}, "y"},
      {"%?%p1%{5}%>%p1%{9}%<%A%tin%eout%;", {7}, "in"},
      {"%?%p1%{5}%>%p1%{9}%<%A%tin%eout%;", {9}, "out"},
  });
}

// The zero fill goes between sign or prefix and digits: -42 in %05d gives -0042, and 10 in %#06x
// gives 0x000a.
TEST(Expand, PrintfFormats) {
  check_cases({
      {"[%p1%5d]", {42}, "[   42]"},
      {"[%p1%:-5d]", {42}, "[42   ]"},
      {"[%p1%05d]", {42}, "[00042]"},
      {"[%p1%05d]", {-42}, "[-0042]"},
      {"[%p1%.3d]", {7}, "[007]"},
      {"[%p1%6.3d]", {-7}, "[  -007]"},
      {"[%p1%.0d]", {0}, "[]"},
      {"[%p1%:+d]", {5}, "[+5]"},
      {"[%p1% d]", {5}, "[ 5]"},
      {"[%p1%d]", {-5}, "[-5]"},
      {"[%p1%x|%p1%X|%p1%#x|%p1%#X]", {255}, "[ff|FF|0xff|0XFF]"},
      {"[%p1%#x]", {0}, "[0]"},
      {"[%p1%o|%p1%#o|%p2%#o]", {8, 0}, "[10|010|0]"},
      {"[%p1%x]", {-1}, "[ffffffff]"},
      {"[%p1%#06x]", {10}, "[0x000a]"},
      {"[%p1%2d;%p2%2dY]", {3, 12}, "[ 3;12Y]"},
      {"[%p1%10.4s]", {std::string("abcdef")}, "[      abcd]"},
      {"[%p1%:-6s]", {std::string("ab")}, "[ab    ]"},
      {"[%p1%s]", {std::string()}, "[]"},
  });
}

// Each entry has a single cause, such as an empty stack, a wrong type, a zero divisor or text that
// ends too early. The width 99999999 must be refused rather than padded.
TEST(Expand, ErrorsAreInvalidData) {
  const std::vector<Case> cases = {
      {"abc%", {}, ""},
      {"%z", {}, ""},
      {"%d", {}, ""},
      {"%+", {}, ""},
      {"%p1%+", {1}, ""},
      {"%p0", {}, ""},
      {"%p", {}, ""},
      {"%p1%s", {1}, ""},
      {"%p1%d", {std::string("x")}, ""},
      {"%p1%c", {std::string("x")}, ""},
      {"%p1%l", {1}, ""},
      {"%p1%t", {std::string("x")}, ""},
      {"%p1%p2%+", {1, std::string("x")}, ""},
      {"%p1%{0}%/", {1}, ""},
      {"%p1%{0}%m", {1}, ""},
      {"%{12", {}, ""},
      {"%{}", {}, ""},
      {"%{1x}", {}, ""},
      {"%{99999999999}", {}, ""},
      {"%'a", {}, ""},
      {"%'ab", {}, ""},
      {"%P1", {1}, ""},
      {"%g", {}, ""},
      {"%Pa", {}, ""},
      {"%p1%5q", {1}, ""},
      {"%p1%5", {1}, ""},
      {"%p1%99999999d", {1}, ""},
  };
  for (const auto& c : cases) {
    auto out = expand(c.cap, c.params);
    ASSERT_FALSE(out) << c.cap << " gave " << out.value();
    EXPECT_EQ(out.error().kind, platform::ErrorKind::invalid_data) << c.cap;
    EXPECT_FALSE(out.error().message.empty()) << c.cap;
  }
  // These two messages are compared word for word, so rewording them in the expander means
  // changing them here too.
  EXPECT_EQ(expand("%p1%{0}%/", {1}).error().message, "division by zero");
  EXPECT_EQ(expand("%d").error().message, "stack underflow");
}

}  // namespace
}  // namespace harness
