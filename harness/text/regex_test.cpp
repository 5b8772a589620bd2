#include "harness/text/regex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/text/regex_program.hpp"

namespace harness {
namespace {

// `pattern` compiled; a pattern these tests expect to compile and that does not stops the test.
Regex compiled(std::string_view pattern) {
  RegexError error;
  auto regex = Regex::compile(pattern, error);
  if (!regex) throw std::runtime_error(std::string(pattern) + ": " + error.reason);
  return std::move(*regex);
}

std::optional<RegexMatch> search(std::string_view pattern, std::string_view text) {
  const RegexOutcome outcome = compiled(pattern).find(text, true);
  EXPECT_EQ(outcome.gave_up, "") << pattern;
  return outcome.place;
}

TEST(Regex, FindsTheLeftmostMatchThePatternPrefers) {
  struct Case {
    const char* pattern;
    const char* text;
    int begin;  // -1: no match
    int end;
  };
  const Case cases[] = {
      {"", "abc", 0, 0},
      {"b", "abc", 1, 2},
      {"x", "abc", -1, 0},
      {"a.c", "a\xC3\xA9" "c", 0, 4},        // . is one character, é is two bytes
      {"a.c", "a\xC3\xA9\xC3\xA9" "c", -1, 0},
      {"^.$", "\xE2\x82\xAC", 0, 3},           // a three-byte character
      {"^..$", "\xC3\xA9", -1, 0},
      {"a.c", "a\nc", -1, 0},
      {"[a-c]+", "xxbcay", 2, 5},
      {"[^a-c]+", "abc\xC3\xA9" "d", 3, 6},   // a negated class takes non-ASCII characters
      {"[^\\xFF]", "\xFF", -1, 0},              // and stray bytes, but not one it names
      {"[^\\xFF]+", "\xFE\xFF", 0, 1},
      {"[^\\D]", "\xFF", -1, 0},
      {"[-a]+", "b-a-c", 1, 4},
      {"[a\\]]+", "x]a]", 1, 4},
      {"\\d+", "id=4711;", 3, 7},
      {"\\D+", "12ab34", 2, 4},
      {"\\w+", "  hello_1 ", 2, 9},
      {"\\s+", "a \t\nb", 1, 4},
      {"[\\d.]+", "v1.25x", 1, 5},
      {"^b", "a\nb", 2, 3},                    // ^ and $ work per line
      {"a$", "a\nb", 0, 1},
      {"\\Ab", "a\nb", -1, 0},
      {"a\\z", "a\nb", -1, 0},
      {"b\\z", "a\nb", 2, 3},
      {"\\bcat\\b", "concat cat", 7, 10},
      {"\\Bcat", "concat cat", 3, 6},
      {"cat|dog", "hotdog", 3, 6},
      {"a|ab", "ab", 0, 1},                    // the first alternative wins, as in ECMAScript
      {"ab|a", "ab", 0, 2},
      {"(ab)+", "ababab", 0, 6},
      {"(?:ab)+?", "ababab", 0, 2},
      {"a*", "aaa", 0, 3},
      {"a*?", "aaa", 0, 0},
      {"a{2}", "aaa", 0, 2},
      {"a{2,}", "aaaa", 0, 4},
      {"a{1,2}", "aaaa", 0, 2},
      {"^a{3}$", "aa", -1, 0},
      {"x{", "x{", 0, 2},                      // a brace that starts no repetition is literal
      {"\\{\"id\":\\d+\\}", "{\"id\":12}", 0, 9},
      {"\\x41\\t", "A\t", 0, 2},
      {"\xC3\xA9+", "\xC3\xA9\xC3\xA9", 0, 4}, // a repetition takes the whole character
      {"(a|b)*c", "ababx abc", 6, 9},
      {"(|a)b", "ab", 0, 2},
      {"(?:^)*x", "ax", 1, 2},                // a group holding only an assertion may repeat
      {"(?:^){2}a", "ba", -1, 0},
      {"(?:^|a)*b", "aab", 0, 3},
      {"(?:\\b)?x", "ax", 1, 2},
      {"(?:(?:(?:(?:){1000}){1000}){1000}){1000}y", "xy", 1, 2},  // copies of nothing are not written
      // Between the bytes of a character no assertion holds and no match starts.
      {"\\B", "a\xC3\xA9x", -1, 0},
      {"\\B", "ab", 1, 1},
      {"\\xA9", "\xC3\xA9", -1, 0},
      {"\\xC3\\xA9", "x\xC3\xA9", 1, 3},
      // A byte that is no part of a well-formed character is one character, as messages show it.
      {"secret.key", "secret\xFFkey", 0, 10},
      {"secret[^x]key", "secret\xFFkey", 0, 10},
      {"secret\\Skey", "secret\xFFkey", 0, 10},
      {"^...$", "\xE2\x82x", 0, 3},            // a character cut short: two stray bytes
      {"^..$", "\xED\xA0\x80", -1, 0},        // a surrogate's three bytes are three characters
      {"^...$", "\xED\xA0\x80", 0, 3},
      {"a..b", "a\xC3\xA9" "b", -1, 0},           // a well-formed character is never two
      {"\xC3\xA9", "\xC3(\xC3\xA9", 2, 4},  // a literal character takes no stray byte
      {"\\xFF", "a\xFF", 1, 2},
      {"\xFF", "a\xFF", 1, 2},                // a stray byte of the pattern stands for itself
  };
  for (const Case& c : cases) {
    const auto found = search(c.pattern, c.text);
    if (c.begin < 0) {
      EXPECT_FALSE(found.has_value()) << c.pattern;
    } else {
      ASSERT_TRUE(found.has_value()) << c.pattern;
      EXPECT_EQ(found->begin, static_cast<std::size_t>(c.begin)) << c.pattern;
      EXPECT_EQ(found->end, static_cast<std::size_t>(c.end)) << c.pattern;
    }
  }
}

// The DFA and the prefilter decide whether a pattern matches; the VM says where. On every pattern and
// text here, all of them together must give what the VM alone gives.
TEST(Regex, TheFastPathsAgreeWithTheVm) {
  const char* patterns[] = {
      "a", "ab|cd", "^b", "b$", "\\bcd\\b", "\\B", "a.c", "[^a]+b", "x\\s*\\n", "(?:ab)+$", "^$",
      "\\Ab", "c\\z", "a{2,3}", "\\w+ \\d", "[^\\n]{3}d", "d.{0,3}$", "(?:^|,)b", "\\xC3", ".\\xA9", "\xC3\xA9.",
      "b\\b", "(?:a|\\n)b", "error.*b", "", "c|^", "\\Sd",
  };
  const char* pieces[] = {"a", "b", "c", "d", "\n", "\r\n", " ", ",", "\xC3\xA9", "\xFF", "\xC3", "1", "error "};
  std::vector<std::string> texts = {""};
  for (const char* x : pieces) {
    for (const char* y : pieces) {
      for (const char* z : pieces) texts.push_back(std::string(x) + y + z);
    }
  }
  for (const char* pattern : patterns) {
    RegexError error;
    const auto regex = Regex::compile(pattern, error);
    ASSERT_TRUE(regex.has_value()) << pattern;
    const auto program = regex_syntax::compile_program(pattern);
    for (const std::string& text : texts) {
      std::uint64_t budget = regex_syntax::kStepBudget;
      const auto reference = regex_syntax::run_vm(program, text, 0, text.size(), false, budget).match;
      const RegexOutcome yes_or_no = regex->find(text, false);
      const RegexOutcome placed = regex->find(text, true);
      EXPECT_EQ(yes_or_no.matched, reference.has_value()) << pattern << " on " << text;
      EXPECT_EQ(placed.matched, reference.has_value()) << pattern << " on " << text;
      ASSERT_EQ(placed.place.has_value(), reference.has_value()) << pattern << " on " << text;
      if (reference) {
        EXPECT_EQ(placed.place->begin, reference->begin) << pattern << " on " << text;
        EXPECT_EQ(placed.place->end, reference->end) << pattern << " on " << text;
      }
    }
  }
}

// A search whose steps run out says so, naming the repetition that made it costly, rather than run
// for minutes: here the DFA knows there is a match, and the VM gives up finding its place.
TEST(Regex, ACostlySearchGivesUpNamingTheRepetition) {
  std::string text;
  while (text.size() < 300'000) text += "an ordinary line of output, 42 bytes long\n";
  text += "Z";
  const Regex costly = compiled("(?:[^Z]{0,999}){5}Z");
  const RegexOutcome outcome = costly.find(text, true);
  EXPECT_TRUE(outcome.matched);
  EXPECT_FALSE(outcome.place.has_value());
  EXPECT_NE(outcome.gave_up.find("gave up after"), std::string::npos) << outcome.gave_up;
  EXPECT_NE(outcome.gave_up.find("the repetition at byte 15 spells out"), std::string::npos) << outcome.gave_up;
  EXPECT_TRUE(costly.find(text, false).matched);
}

TEST(Regex, FullMatchNeedsTheWholeText) {
  const Regex alternatives = compiled("a|ab");
  EXPECT_TRUE(alternatives.full_match("ab").matched);  // not only the preferred, shorter alternative
  EXPECT_TRUE(alternatives.full_match("a").matched);
  EXPECT_FALSE(alternatives.full_match("abc").matched);
  EXPECT_FALSE(compiled("b").full_match("ab").matched);
  EXPECT_TRUE(compiled("").full_match("").matched);
}

// Outputs of many megabytes: a backtracking engine takes exponential time on the first pattern, and
// one that recurses per character overflows the stack on the second; this one does neither.
TEST(Regex, LongTextsNeitherRecurseNorBacktrack) {
  const std::string many(4'000'000, 'a');
  EXPECT_FALSE(search("(a|aa)*b", many).has_value());
  const auto found = search("^(a|b)*$", many);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->end, many.size());
  EXPECT_FALSE(search("(a*)*c", std::string(30, 'a')).has_value());
}

TEST(Regex, RefusesWhatItDoesNotKnowAndSaysWhere) {
  struct Case {
    const char* pattern;
    std::size_t position;
    const char* reason;
  };
  const Case cases[] = {
      {"a(b", 3, "missing ')'"},
      {"ab)", 2, "unmatched ')'"},
      {"*a", 0, "nothing to repeat"},
      {"a**", 2, "nothing to repeat"},
      {"^*", 1, "nothing to repeat"},
      {"[abc", 0, "missing ']'"},
      {"[z-a]", 1, "range out of order"},
      {"[\\d-z]", 1, "range cannot start or end"},
      {"a{3,2}", 1, "smaller than m"},
      {"a{1001}", 1, "above 1000"},
      {"a{0,1001}", 1, "above 1000"},
      {"a{0,4294967295}", 1, "above 1000"},  // not taken for the unbounded a*
      {"a{99999999999999999999,}", 1, "above 1000"},
      {"\\01", 0, "\\0 cannot be followed by a digit"},
      {"[\\09]", 1, "\\0 cannot be followed by a digit"},
      {"(?=a)", 1, "only (?: ...) groups"},
      {"\\1", 0, "unknown escape \\1"},
      {"\\q", 0, "unknown escape \\q"},
      {"\\x4", 0, "two hexadecimal digits"},
      {"ab\\", 2, "cannot end with"},
      {"[\xC3\xA9]", 1, "ASCII characters only"},
      {"(a{1000}){1000}", 9, "too large"},
      {"x(a{1000}){1000}", 10, "too large"},
      {"x(?:[^Z]{1000}){1000}", 15, "too large"},
      {"(?:a|b{999}){0,999}y", 12, "too large"},
  };
  for (const Case& c : cases) {
    RegexError error;
    EXPECT_FALSE(Regex::compile(c.pattern, error).has_value()) << c.pattern;
    EXPECT_EQ(error.position, c.position) << c.pattern;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.pattern << ": " << error.reason;
  }
  RegexError error;
  EXPECT_FALSE(Regex::compile(std::string(65, '(') + std::string(65, ')'), error).has_value());
  EXPECT_NE(error.reason.find("nest"), std::string::npos);
  EXPECT_TRUE(Regex::compile(std::string(60, '(') + "a" + std::string(60, ')'), error).has_value());
  // A pattern over 64 KiB is refused before it is parsed, whatever it holds.
  const std::string huge(100'000, 'a');
  EXPECT_FALSE(Regex::compile(huge, error).has_value());
  EXPECT_EQ(error.position, 64u * 1024u);
  EXPECT_NE(error.reason.find("longer than 64 KiB"), std::string::npos) << error.reason;
  EXPECT_TRUE(Regex::compile(std::string(64 * 1024, 'a'), error).has_value());
}

TEST(Regex, ABadPatternFailsWithACaretUnderItsPlace) {
  RegexError error;
  ASSERT_FALSE(Regex::compile("a\tb(c", error).has_value());
  EXPECT_EQ(regex_error_message("a\tb(c", error),
            "bad regular expression at byte 5: missing ')' to close the group opened at byte 3\n"
            "  \"a\\tb(c\"\n"
            "         ^");
  // A long pattern shows 2 KiB around the place, with what was left out counted on both sides, and
  // the caret still under the offending character.
  const std::string pattern = std::string(20'000, 'a') + ")" + std::string(20'000, 'b');
  ASSERT_FALSE(Regex::compile(pattern, error).has_value());
  const std::string message = regex_error_message(pattern, error);
  EXPECT_LT(message.size(), 3'300u);  // 2 KiB quoted, and the caret's indent
  const std::size_t quote_line = message.find('\n') + 1;
  const std::size_t caret_line = message.find('\n', quote_line) + 1;
  const std::string quoted = message.substr(quote_line, caret_line - 1 - quote_line);
  EXPECT_EQ(quoted.rfind("  (18976 bytes left out) \"aaa", 0), 0u) << quoted.substr(0, 40);
  EXPECT_NE(quoted.find("bbb\"... (18977 more bytes left out)"), std::string::npos);
  EXPECT_EQ(quoted[message.size() - caret_line - 1], ')');
}

}  // namespace
}  // namespace harness
