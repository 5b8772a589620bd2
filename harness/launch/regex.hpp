#pragma once
// A small regular-expression engine for checks on a program's output.
//
// A pattern compiles to a program for a Pike VM: Thompson's construction, run over the text's bytes
// with every live thread of the automaton stepping in lock step. A search costs time proportional to
// the text's length times the program's size, keeps memory proportional to the program, and never
// recurses on the text, so a many-megabyte output cannot overflow a case thread's stack or take
// exponential time. Parsing recurses only on the pattern's group nesting, which is bounded.
//
// The syntax is a subset of ECMAScript's, over UTF-8 text:
//   a  é  \.  \\         a character stands for itself; `\` before punctuation takes it literally
//   \n \r \t \f \v \0     control characters; \xHH a byte by its hexadecimal value
//   .                     any one character but a line end (\n or \r)
//   [abc] [a-z] [^...]    a class of ASCII characters and ranges, \d \w \s allowed inside; a negated
//                         class also matches every non-ASCII character
//   \d \w \s \D \W \S     ASCII digits, word characters [A-Za-z0-9_], white space; and their opposites
//   ^ $                   the start and the end of a line (as ECMAScript's multiline flag does)
//   \A \z                 the start and the end of the whole text
//   \b \B                 a word boundary, and a position that is not one
//   (...) (?:...)         a group; groups only group, nothing is captured
//   a|b                   either
//   * + ? {m} {m,} {m,n}  repetition, longest first; followed by `?`, shortest first
// A `{` that does not start a repetition stands for itself, as do `}` and `]`. Anything else the
// syntax does not know (a lookahead, a back reference, an unknown escape) is refused, not guessed at.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// Why a pattern was refused: the byte offset (from 0) where the problem was found, and what it is.
struct RegexError {
  std::size_t position = 0;
  std::string reason;
};

// Where a search found its match: the bytes [begin, end) of the text.
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class Regex {
 public:
  // Compiles `pattern`; a pattern the syntax refuses gives the error instead.
  static std::optional<Regex> compile(std::string_view pattern, RegexError& error);
  // Compiles `pattern`; a refused pattern raises a failure at `where` with regex_error_message.
  explicit Regex(std::string_view pattern, std::source_location where = std::source_location::current());

  // The leftmost match in `text` (of the alternatives at that place, the first the pattern prefers),
  // or nothing.
  std::optional<RegexMatch> search(std::string_view text) const;
  // Whether the pattern matches the whole of `text`.
  bool full_match(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }

  // One step of the compiled program; public for the compiler in regex.cpp.
  struct Inst {
    enum Op : std::uint8_t { byte, set, split, jump, assertion, match };
    Op op = match;
    std::uint8_t value = 0;  // the byte, or the assertion
    std::uint32_t x = 0;     // set: the set's index; split, jump: the first (preferred) target
    std::uint32_t y = 0;     // split: the second target
  };
  // 256 bits: which bytes a set instruction takes.
  struct ByteSet {
    std::uint64_t bits[4] = {0, 0, 0, 0};
    bool has(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1u; }
    void add(unsigned char b) { bits[b >> 6] |= std::uint64_t{1} << (b & 63); }
  };

 private:
  Regex() = default;
  std::optional<RegexMatch> run(std::string_view text, bool whole) const;

  std::string pattern_;
  std::vector<Inst> program_;
  std::vector<ByteSet> sets_;
};

// The message for a refused pattern: the pattern quoted, a caret under the offending place, the reason.
//   bad regular expression at byte 3: missing ')' to close the group
//     "a(b"
//         ^
std::string regex_error_message(std::string_view pattern, const RegexError& error);

}  // namespace harness
