#pragma once
// The syntax of the launch checks' regular expressions: the tree a pattern parses into and the parser
// that builds it, for the compiler in regex.cpp. Internal to harness/launch; not installed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness/launch/regex.hpp"

namespace harness::regex_syntax {

using ByteSet = Regex::ByteSet;

// Patterns nest groups at most this deep: the parser and the compiler recurse once per level.
inline constexpr std::size_t kMaxNesting = 64;
// The largest count a repetition may give.
inline constexpr std::uint32_t kMaxRepeat = 1000;
// The longest pattern taken; a longer one is refused before it is parsed, so that neither the tree nor
// the refusal grows with it.
inline constexpr std::size_t kMaxPatternBytes = 64 * 1024;
inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

enum Assertion : std::uint8_t { line_start, line_end, text_start, text_end, word_boundary, not_word_boundary };

// One node of the tree; nodes refer to their children by index into the parser's list.
struct Node {
  enum Kind { empty, literal, set, assertion, concat, alternation, repeat };
  Node(Kind k, std::size_t at) : kind(k), position(at) {}
  Kind kind = empty;
  std::size_t position = 0;      // where the node starts in the pattern
  std::string bytes;             // literal: the bytes of one character
  ByteSet ascii;                 // set: the ASCII bytes it takes
  bool non_ascii = false;        // set: whether it also takes every non-ASCII character
  std::uint8_t check = 0;        // assertion
  std::vector<std::size_t> kids; // concat, alternation; repeat: one
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  bool greedy = true;
};

// Whether `b` is an ASCII word character: [A-Za-z0-9_].
bool is_word_byte(unsigned char b);
// Adds the bytes low..high to `set`.
void add_range(ByteSet& set, unsigned char low, unsigned char high);

// Raised by the parser and the compiler where a pattern is refused; Regex::compile turns it into a
// RegexError.
struct Refusal {
  std::size_t position;
  std::string reason;
};

// The nodes of `pattern`, with the index of the root in `root`. Raises a Refusal for a pattern the
// syntax does not take. Recurses once per group level, at most kMaxNesting deep.
std::vector<Node> parse(std::string_view pattern, std::size_t& root);

}  // namespace harness::regex_syntax
