#pragma once
// The syntax of the regular expressions: the tree a pattern parses into and the parser that builds
// it, and how the engine reads a text (its symbols and the assertions between them).
// Internal to the engine: only its own files (harness/text/regex*) include it (tools/check_layers.py
// holds them to that); not installed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


namespace harness::regex_syntax {

// The engine reads a text as symbols, one per byte: the byte itself when it is ASCII or part of a
// well-formed UTF-8 character, kStray + the byte when it is neither. A stray byte is a character of
// its own, as messages show it (\xHH), so `.` and negated classes take it and a literal character
// never does.
inline constexpr unsigned kStray = 256;
inline constexpr unsigned kSymbols = 512;
// The symbol before the text's start and after its end.
inline constexpr unsigned kNoSymbol = kSymbols;

// 512 bits: which symbols an instruction takes.
struct ByteSet {
  std::uint64_t bits[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool has(unsigned s) const { return (bits[s >> 6] >> (s & 63)) & 1u; }
  void add(unsigned s) { bits[s >> 6] |= std::uint64_t{1} << (s & 63); }
  bool operator==(const ByteSet&) const = default;
};

// The length of the well-formed UTF-8 character of two to four bytes at `at`, or 0 when none starts
// there (an ASCII byte, a stray byte).
std::size_t well_formed_length(std::string_view text, std::size_t at);

// Reads a text's symbols one position after the other, starting at a character's first byte.
class SymbolReader {
 public:
  unsigned read(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (owed_ > 0) {
      --owed_;
      return b;
    }
    if (b < 0x80) return b;
    const std::size_t length = well_formed_length(text, at);
    if (length == 0) return kStray + b;
    owed_ = static_cast<unsigned>(length - 1);
    return b;
  }
  // read() for an ASCII byte, which no well-formed character holds, so nothing can be owed.
  static unsigned read_ascii(unsigned b) { return b; }

 private:
  unsigned owed_ = 0;  // continuation bytes of the current character still to come
};

// Whether the position before symbol `s` lies inside a character (after its first byte): no match
// starts there and no assertion holds there.
inline bool inside_character(unsigned s) { return s >= 0x80 && s <= 0xBF; }
inline bool is_line_end(unsigned s) { return s == '\n' || s == '\r'; }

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
  ByteSet members;               // set: the symbols it takes
  bool non_ascii = false;        // set: whether it also takes every non-ASCII character
  ByteSet strays_left_out;       // set with non_ascii: stray bytes it does not take ([^\xff])
  std::uint8_t check = 0;        // assertion
  std::vector<std::size_t> kids; // concat, alternation; repeat: one
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  bool greedy = true;
};

// Whether `b` is an ASCII word character: [A-Za-z0-9_].
bool is_word_byte(unsigned char b);
// Adds the symbols low..high to `set`.
void add_range(ByteSet& set, unsigned low, unsigned high);
// Whether the assertion `check` holds between the symbols `before` and `after` (kNoSymbol at the
// text's ends). No assertion holds inside a character.
bool holds(std::uint8_t check, unsigned before, unsigned after);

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
