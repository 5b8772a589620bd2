// The engine against independent engines over generated patterns and texts: where both promise the
// same match, the first match's begin and end (or that there is none) must be the same.
//
// Two oracles, each given only what it and this engine define alike:
// - std::regex (ECMAScript with the multiline flag: `^` and `$` per line at \n and \r, `.` no line
//   end, leftmost match and the first alternative preferred, as here), on ASCII patterns and texts: it
//   reads bytes, not UTF-8 characters, and it has no \A and \z.
// - PCRE2 in UTF mode, on patterns and texts with multi-byte characters, CR, LF and stray bytes. It
//   reads the text as characters and refuses bytes that are no part of one, where this engine reads
//   each such byte as a character of its own: the oracle gets a text in which each stray byte is a
//   private-use character (U+F700 + the byte), a stray byte of the pattern the same character, and
//   its positions are mapped back to the bytes of the original text. Its lines are spelt out (`^` as (?<![^\r\n]), `$` as (?![^\r\n]), `.` as
//   [^\r\n]), because its own newline conventions treat CR LF as one line end and skip starting a
//   match between the two, where this engine sees two line ends.
// Left out of both, because the three promise different things there: a repetition (`*`, `+`, `?`,
// counts) of something that can match empty, where ECMAScript rejects an empty iteration, PCRE2
// takes one and this engine leaves the end unspecified; \xHH above ASCII (a byte here, a code point
// there); large counts (std::regex spells them out); and the forms ECMAScript reads differently or
// refuses (a `{` that starts no count, an unescaped `]`).
#include "harness/text/regex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/text/quote.hpp"

#if HARNESS_TEST_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace harness {
namespace {

enum class Dialect { ecmascript, pcre2 };

// A pattern in this engine's syntax and the same pattern as the oracle reads it.
struct Pattern {
  std::string ours;
  std::string theirs;
};

// Stray bytes: no part of a well-formed character wherever they stand, in patterns as in texts.
constexpr unsigned char kStrayBytes[] = {0x80, 0xBF, 0xC0, 0xF5, 0xFF};

// The private-use character that stands for stray byte `b` in the oracle's text and pattern.
std::string stray_stand_in(unsigned char b) {
  const unsigned code = 0xF700 + b;
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

class Generator {
 public:
  Generator(std::uint32_t seed, Dialect dialect) : random_(seed), dialect_(dialect) {}

  Pattern pattern() {
    bool nullable = false;
    return alternation(0, nullable);
  }

  std::string text() {
    static const char* const ascii[] = {"a", "b", "c", " ", "1", "_", ",", ".", "\t", "\n", "\r", "\r\n", "ab"};
    // Characters of two, three and four bytes, and stray bytes: lone, a character cut short, a
    // surrogate's three bytes, an overlong form.
    static const char* const other[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80",
                                        "\xC3",     "\xE2\x82",     "\xED\xA0\x80",     "\xC0\xAF"};
    std::string out;
    const std::size_t pieces = pick(10);
    for (std::size_t k = 0; k < pieces; ++k) {
      if (dialect_ == Dialect::pcre2 && pick(3) == 0) {
        out += other[pick(std::size(other))];
      } else {
        out += ascii[pick(std::size(ascii))];
      }
    }
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return random_() % n; }

  static void append(Pattern& into, const Pattern& part) {
    into.ours += part.ours;
    into.theirs += part.theirs;
  }

  Pattern alternation(int depth, bool& nullable) {
    Pattern out = sequence(depth, nullable);
    while (pick(5) == 0) {
      bool other = false;
      const Pattern next = sequence(depth, other);
      out.ours += "|" + next.ours;
      out.theirs += "|" + next.theirs;
      nullable = nullable || other;
    }
    return out;
  }

  Pattern sequence(int depth, bool& nullable) {
    Pattern out;
    nullable = true;
    const std::size_t items = pick(4);
    for (std::size_t k = 0; k < items; ++k) {
      bool item_nullable = false;
      append(out, item(depth, item_nullable));
      nullable = nullable && item_nullable;
    }
    return out;
  }

  Pattern item(int depth, bool& nullable) {
    Pattern out = atom(depth, nullable);
    if (nullable || pick(3) != 0) return out;
    static const char* const quantifiers[] = {"*", "+", "?", "{2}", "{1,}", "{0,2}", "{1,3}"};
    std::string quantifier = quantifiers[pick(std::size(quantifiers))];
    if (pick(3) == 0) quantifier += "?";
    out.ours += quantifier;
    out.theirs += quantifier;
    nullable = quantifier[0] == '*' || quantifier[0] == '?' || quantifier.rfind("{0", 0) == 0;
    return out;
  }

  Pattern same(std::string text) { return Pattern{text, text}; }

  Pattern atom(int depth, bool& nullable) {
    const bool pcre2 = dialect_ == Dialect::pcre2;
    nullable = false;
    switch (pick(depth < 3 ? 8 : 7)) {
      case 0:
      case 1: {
        static const char* const plain[] = {"a", "b", "c", " ", "1", "_", ",", "\\n", "\\r", "\\t", "\\.", "ab"};
        static const char* const wide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
        if (pcre2 && pick(4) == 0) return same(wide[pick(std::size(wide))]);
        if (pcre2 && pick(6) == 0) {
          const unsigned char b = kStrayBytes[pick(std::size(kStrayBytes))];
          return Pattern{std::string(1, static_cast<char>(b)), stray_stand_in(b)};
        }
        return same(plain[pick(std::size(plain))]);
      }
      case 2: return pcre2 ? Pattern{".", "[^\\r\\n]"} : same(".");
      case 3: {
        static const char* const classes[] = {"[a-c]", "[^ab]", "[\\d_]", "[^\\s]", "[^\\n]", "[ab\\r]", "[^a\\W]"};
        return same(classes[pick(std::size(classes))]);
      }
      case 4: {
        static const char* const escapes[] = {"\\d", "\\w", "\\s", "\\D", "\\W", "\\S"};
        return same(escapes[pick(std::size(escapes))]);
      }
      case 5:
      case 6: {
        nullable = true;
        switch (pick(pcre2 ? 6 : 4)) {
          case 0: return pcre2 ? Pattern{"^", "(?<![^\\r\\n])"} : same("^");
          case 1: return pcre2 ? Pattern{"$", "(?![^\\r\\n])"} : same("$");
          case 2: return same("\\b");
          case 3: return same("\\B");
          case 4: return same("\\A");
          default: return same("\\z");
        }
      }
      default: {
        const Pattern inner = alternation(depth + 1, nullable);
        const std::string open = pick(2) == 0 ? "(" : "(?:";
        return Pattern{open + inner.ours + ")", open + inner.theirs + ")"};
      }
    }
  }

  std::mt19937 random_;
  Dialect dialect_;
};

// What a search found: the first match's [begin, end), or nothing.
using Found = std::optional<std::pair<std::size_t, std::size_t>>;

std::string shown(const Found& found) {
  if (!found) return "no match";
  return "[" + std::to_string(found->first) + ", " + std::to_string(found->second) + ")";
}

Found ours(const Regex& regex, std::string_view text) {
  const RegexOutcome outcome = regex.find(text, true);
  EXPECT_EQ(outcome.gave_up, "");
  if (!outcome.place) return std::nullopt;
  return std::make_pair(outcome.place->begin, outcome.place->end);
}

// Runs `cases` generated patterns, each over a handful of generated texts, and compares this engine's
// first match with the oracle's. `Oracle` is constructed from the oracle's pattern (and throws
// std::invalid_argument when it refuses it) and gives the first match in a text.
template <typename Oracle>
void compare(Dialect dialect, std::uint32_t seed, int cases) {
  Generator generator(seed, dialect);
  int disagreements = 0;
  for (int k = 0; k < cases; ++k) {
    const Pattern pattern = generator.pattern();
    RegexError error;
    const auto regex = Regex::compile(pattern.ours, error);
    ASSERT_TRUE(regex.has_value()) << quote_for_message(pattern.ours) << ": " << error.reason;
    std::optional<Oracle> oracle;
    try {
      oracle.emplace(pattern.theirs);
    } catch (const std::exception& refused) {
      FAIL() << "the oracle refused " << quote_for_message(pattern.theirs) << ": " << refused.what();
    }
    for (int t = 0; t < 8; ++t) {
      const std::string text = generator.text();
      const Found expected = oracle->first_match(text);
      const Found found = ours(*regex, text);
      if (found == expected) continue;
      if (++disagreements <= 10) {
        ADD_FAILURE() << "/" << quote_for_message(pattern.ours) << "/ on " << quote_for_message(text) << ": "
                      << shown(found) << ", the oracle (/" << quote_for_message(pattern.theirs) << "/) "
                      << shown(expected);
      }
    }
  }
  EXPECT_EQ(disagreements, 0) << "seed " << seed;
}

class StdRegexOracle {
 public:
  explicit StdRegexOracle(const std::string& pattern)
      : regex_(pattern, std::regex::ECMAScript | std::regex::multiline) {}

  Found first_match(const std::string& text) const {
    std::smatch match;
    if (!std::regex_search(text, match, regex_)) return std::nullopt;
    const auto begin = static_cast<std::size_t>(match.position(0));
    return std::make_pair(begin, begin + static_cast<std::size_t>(match.length(0)));
  }

 private:
  std::regex regex_;
};

TEST(RegexOracle, FirstMatchAsStdRegexFindsItOnAsciiTexts) {
  compare<StdRegexOracle>(Dialect::ecmascript, 20261218, 3000);
}

#if HARNESS_TEST_PCRE2

// The oracle's text: each stray byte of `text` replaced by its stand-in; `offsets` gets, for each byte
// offset of the result that starts a character (and its end), the offset in `text`.
std::string with_stand_ins(std::string_view text, std::vector<std::size_t>& offsets) {
  std::string out;
  offsets.assign(1, 0);
  for (std::size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    // The well-formed sequences of two to four bytes, by the ranges of the Unicode standard.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b < 0x80) {
      length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      low = b == 0xE0 ? 0xA0 : 0x80;
      high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      low = b == 0xF0 ? 0x90 : 0x80;
      high = b == 0xF4 ? 0x8F : 0xBF;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) length = 0;
    }
    if (length == 0) {
      out += stray_stand_in(b);
      length = 1;
    } else {
      out += text.substr(at, length);
    }
    at += length;
    offsets.resize(out.size() + 1, at);
  }
  return out;
}

class Pcre2Oracle {
 public:
  explicit Pcre2Oracle(const std::string& pattern) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &code, &offset,
                          nullptr);
    if (code_ == nullptr) throw std::invalid_argument("error " + std::to_string(code) + " at " + std::to_string(offset));
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  Pcre2Oracle(const Pcre2Oracle&) = delete;
  Pcre2Oracle& operator=(const Pcre2Oracle&) = delete;
  ~Pcre2Oracle() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }

  Found first_match(const std::string& text) const {
    std::vector<std::size_t> offsets;
    const std::string subject = with_stand_ins(text, offsets);
    const int matched =
        pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data_, nullptr);
    if (matched == PCRE2_ERROR_NOMATCH) return std::nullopt;
    EXPECT_GT(matched, 0) << "PCRE2 error " << matched;
    if (matched <= 0) return std::nullopt;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data_);
    return std::make_pair(offsets[vector[0]], offsets[vector[1]]);
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

TEST(RegexOracle, FirstMatchAsPcre2FindsItOnUtf8TextsWithStrayBytes) {
  compare<Pcre2Oracle>(Dialect::pcre2, 1812, 3000);
}

#else

TEST(RegexOracle, FirstMatchAsPcre2FindsItOnUtf8TextsWithStrayBytes) {
  GTEST_SKIP() << "PCRE2 was not found when this program was built";
}

#endif

}  // namespace
}  // namespace harness
