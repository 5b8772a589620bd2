#pragma once
// A small regular-expression engine over bytes, for checks on a program's output.
//
// A pattern compiles to a program of Thompson's construction. A search first asks whether the text
// can match at all: when every match must hold some bytes, a text without them cannot (a plain
// substring search), and a pattern that is only such bytes is found by that search alone. Otherwise
// a lazy DFA over the program reads the text at a table lookup per byte (when every match lies inside
// one line, only the lines that hold the required bytes). Only where a match was found does the Pike
// VM, the reference for which match the pattern prefers, run to find its place: over that line when
// matches cannot cross lines. Neither recurses on the text, and their memory is bounded by the program
// and a capped cache. A search that would take more than a few seconds of steps (a DFA whose states
// never repeat, then a VM on a large program) gives up and says which repetition made it costly.
// Parsing recurses only on the pattern's group nesting, which is bounded.
//
// The syntax is a subset of ECMAScript's, over UTF-8 text:
//   a  é  \.  \\         a character stands for itself; `\` before punctuation takes it literally
//   \n \r \t \f \v \0     control characters (\0 not before a digit); \xHH a byte by its value
//   .                     any one character but a line end (\n or \r); a byte that is no part of a
//                         well-formed UTF-8 character is a character of its own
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
// Matches start, and assertions hold, only between characters. Limits: a pattern of at most 64 KiB,
// groups nested at most 64 deep, counts up to 1000, and at most 100,000 instructions once counted
// repetitions are spelt out (a class that takes non-ASCII characters is 13 a copy, a byte 1). Where a
// repetition of a group that can match empty ends its match is not specified.

#include <cstddef>
#include <memory>
#include <optional>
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

// What a search found within its budget of steps.
struct RegexOutcome {
  // Whether the pattern matches somewhere in the text.
  bool matched = false;
  // Where: the leftmost match (of the alternatives at that place, the first the pattern prefers), when
  // the place was asked for.
  std::optional<RegexMatch> place;
  // Empty, or why the search gave up: then `matched` is false when it was not decided, and true with
  // no `place` when the match was found but not its place.
  std::string gave_up;
};

namespace regex_syntax {
struct Program;
}

// A compiled pattern. Regex::compile is the one way to make one; a check that must fail on a refused
// pattern reports it with regex_error_message.
class Regex {
 public:
  // Compiles `pattern`; a pattern the syntax refuses gives the error instead.
  static std::optional<Regex> compile(std::string_view pattern, RegexError& error);

  // Whether the pattern matches in `text`, and where when `want_place`; never fails.
  RegexOutcome find(std::string_view text, bool want_place = true) const;
  // Whether the pattern matches the whole of `text` (then `place` is all of it); gives up as `find` does.
  RegexOutcome full_match(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }

 private:
  Regex() = default;

  std::string pattern_;
  std::shared_ptr<const regex_syntax::Program> program_;
};

// The message for a refused pattern: the pattern quoted, a caret under the offending place, the reason.
//   bad regular expression at byte 3: missing ')' to close the group
//     "a(b"
//         ^
std::string regex_error_message(std::string_view pattern, const RegexError& error);

// `pattern` as messages show it between slashes: cut after 2 KiB with a note of how much was left out.
std::string shown_pattern(std::string_view pattern);

}  // namespace harness
