/*
 * Turns the text of a regular expression into a flat list of nodes, and supplies the byte and
 * symbol tests that give assertions and sets their meaning. Parsing is recursive descent over one
 * shared position: alternation calls sequence, sequence calls repeated, repeated calls atom, and
 * atom goes back to alternation for a group. Nodes refer to their kids by index, and a kid is in
 * the list before its parent. A pattern the syntax does not take leaves through a thrown Refusal
 * holding a byte position and a reason, so no partial tree is returned.
 */
#include "harness/text/regex_syntax.hpp"
#include "harness/text/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace harness::regex_syntax {

bool is_word_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// Both ends are included, and low above high adds nothing. The ends must stay below kSymbols,
// since add() indexes the set's eight words without a check.
void add_range(ByteSet& set, unsigned low, unsigned high) {
  for (unsigned s = low; s <= high; ++s) set.add(s);
}

// The lead byte fixes the length and narrows the second byte's range; later bytes need only be
// 0x80 to 0xBF. `at` must lie inside the text. For E2 82 'x' the lead asks for three bytes, 'x'
// fails as the third, and the result is 0; asked again at 82, it is 0 too, so the two bytes are
// two strays.
std::size_t well_formed_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Checked before the loop so that a character cut off by the end of the text is not read past
  // it.
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return length;
}

// A continuation byte reads as 0x80 to 0xBF only within a well-formed character, because a stray
// one has kStray added; the first test therefore rejects places inside characters and leaves those
// before strays alone.
bool holds(std::uint8_t check, unsigned before, unsigned after) {
  if (after != kNoSymbol && inside_character(after)) return false;
  const bool has_before = before != kNoSymbol;
  const bool has_after = after != kNoSymbol;
  switch (check) {
    // Either of \r and \n ends a line by itself, so between the two bytes of "\r\n" both
    // line_start and line_end hold.
    case line_start: return !has_before || is_line_end(before);
    case line_end: return !has_after || is_line_end(after);
    case text_start: return !has_before;
    case text_end: return !has_after;
    case word_boundary:
    case not_word_boundary: {
      const bool word_before = has_before && before < 0x80 && is_word_byte(static_cast<unsigned char>(before));
      const bool word_after = has_after && after < 0x80 && is_word_byte(static_cast<unsigned char>(after));
      // One comparison serves both checks: a boundary needs the two sides to differ, its negation
      // needs them equal. In an empty text both sides are non-word, so \B holds and \b does not.
      // Non-ASCII bytes and strays count as non-word.
      return (word_before != word_after) == (check == word_boundary);
    }
    default: return false;
  }
}

namespace {

// Holds ASCII symbols only; the upper-case escapes are built from it with ascii_complement plus
// the non_ascii flag. Another letter gives an empty set.
ByteSet class_set(char letter) {
  ByteSet set;
  switch (letter) {
    case 'd': add_range(set, '0', '9'); break;
    case 'w':
      for (unsigned b = 0; b < 128; ++b) {
        if (is_word_byte(static_cast<unsigned char>(b))) set.add(static_cast<unsigned char>(b));
      }
      break;
    case 's':
      for (char c : std::string_view(" \t\n\r\f\v")) set.add(static_cast<unsigned char>(c));
      break;
    default: break;
  }
  return set;
}

// The ASCII bytes not in `set`.
ByteSet ascii_complement(const ByteSet& set) {
  ByteSet out;
  for (unsigned b = 0; b < 128; ++b) {
    if (!set.has(static_cast<unsigned char>(b))) out.add(static_cast<unsigned char>(b));
  }
  return out;
}

void merge(ByteSet& into, const ByteSet& from) {
  for (int k = 0; k < 8; ++k) into.bits[k] |= from.bits[k];
}

// A byte given by value (\xHH): above ASCII it is taken whether or not it is part of a character.
void add_byte_value(ByteSet& set, unsigned byte) {
  // \xFF, for example, adds symbols 255 and 511: the byte within a character and the same byte as
  // a stray.
  set.add(byte);
  if (byte >= 0x80) set.add(kStray + byte);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {}

  // Good for one call per Parser, since the node list is moved out and the position is left at the
  // end.
  std::vector<Node> parse(std::size_t& root) {
    // Exactly 64 KiB is still taken. The position reported is that of the first byte beyond the
    // limit.
    if (pattern_.size() > kMaxPatternBytes) {
      refuse(kMaxPatternBytes, "the pattern is longer than 64 KiB (" + decimal(pattern_.size()) + " bytes)");
    }
    root = alternation(0);
    // The outermost alternation stops early only at a ')' that no open group claimed.
    if (at_ < pattern_.size()) refuse(at_, "unmatched ')'");
    return std::move(nodes_);
  }

 private:
  // Being noreturn, it lets callers go on without a return or break after a refusal, as the switch
  // in atom() does.
  [[noreturn]] void refuse(std::size_t position, std::string reason) { throw Refusal{position, std::move(reason)}; }

  // Callers keep the index, not a reference: a later push_back may move the nodes.
  std::size_t add(Node node) {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
  }

  bool more() const { return at_ < pattern_.size(); }
  char peek() const { return pattern_[at_]; }

  std::size_t alternation(std::size_t depth) {
    // The top level is depth 0 and each group adds one, so 64 nested groups pass and the 65th is
    // refused before its contents are parsed.
    if (depth > kMaxNesting) refuse(at_, "groups nest more than 64 deep");
    Node alt{Node::alternation, at_};
    alt.kids.push_back(sequence(depth));
    while (more() && peek() == '|') {
      ++at_;
      alt.kids.push_back(sequence(depth));
    }
    // A lone branch is passed up without a wrapper, as sequence() does with a lone item, so the
    // pattern "a" becomes just one literal node.
    if (alt.kids.size() == 1) return alt.kids[0];
    return add(std::move(alt));
  }

  std::size_t sequence(std::size_t depth) {
    Node seq{Node::concat, at_};
    while (more() && peek() != '|' && peek() != ')') seq.kids.push_back(repeated(depth));
    if (seq.kids.size() == 1) return seq.kids[0];
    // An empty branch, as in "(|a)" or the pattern "", still needs a node for its parent to point
    // at.
    if (seq.kids.empty()) return add(Node{Node::empty, seq.position});
    return add(std::move(seq));
  }

  // "{m}", "{m,}" or "{m,n}" at the current place: its bounds, and the place after it. Anything else
  // is not a repetition, and the brace stands for itself. A count above kMaxRepeat reads as
  // kMaxRepeat + 1, however long its digits, so that it is refused and never taken for unbounded.
  bool counted(std::uint32_t& min, std::uint32_t& max, std::size_t& after) const {
    std::size_t i = at_ + 1;
    auto number = [&](std::uint32_t& value) {
      const std::size_t start = i;
      std::uint64_t n = 0;
      while (i < pattern_.size() && pattern_[i] >= '0' && pattern_[i] <= '9') {
        // Clamping at every digit keeps n * 10 + 9 at 10019 or less, so it cannot overflow.
        // "99999" runs 9, 99, 999, 1001, 1001.
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(pattern_[i] - '0'), kMaxRepeat + 1);
        ++i;
      }
      value = static_cast<std::uint32_t>(n);
      return i > start;
    };
    if (!number(min)) return false;
    max = min;
    if (i < pattern_.size() && pattern_[i] == ',') {
      ++i;
      // "{2,}" has no digits after the comma and is unbounded, while "{2}" keeps max equal to min
      // from above.
      if (!number(max)) max = kUnbounded;
    }
    if (i >= pattern_.size() || pattern_[i] != '}') return false;
    after = i + 1;
    return true;
  }

  std::size_t repeated(std::size_t depth) {
    // A group may hold only an assertion and still be repeated ((?:^)*, as (?:^|a)* may); a bare
    // assertion cannot.
    const bool bare_assertion = peek() != '(';
    // Read after the flag above, because atom() moves the position. A group leaves no node of its
    // own, so (?:^) comes back as the same kind of node as ^, and only the flag tells them apart.
    const std::size_t atom_index = atom(depth);
    if (!more()) return atom_index;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::size_t after = at_ + 1;
    const char c = peek();
    if (c == '*') {
      max = kUnbounded;
    } else if (c == '+') {
      min = 1;
      max = kUnbounded;
    } else if (c == '?') {
      max = 1;
    } else if (c == '{' && counted(min, max, after)) {
      if (max != kUnbounded && max < min) refuse(at_, "repetition {m,n} with n smaller than m");
      if (min > kMaxRepeat || (max != kUnbounded && max > kMaxRepeat)) {
        refuse(at_, "repetition count above 1000");
      }
    } else {
      // A brace that starts no repetition is left unread; the next call from sequence() takes it
      // as a literal, so "x{" becomes two literals.
      return atom_index;
    }
    if (bare_assertion && nodes_[atom_index].kind == Node::assertion) refuse(at_, "nothing to repeat");
    const std::size_t quantifier = at_;
    at_ = after;
    // The node's position is that of its quantifier, not of the atom: 1 for "a{2}".
    Node rep{Node::repeat, quantifier};
    rep.kids.push_back(atom_index);
    rep.min = min;
    rep.max = max;
    if (more() && peek() == '?') {
      rep.greedy = false;
      ++at_;
    }
    if (more() && (peek() == '*' || peek() == '+' || peek() == '?')) refuse(at_, "nothing to repeat");
    if (more() && peek() == '{') {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      std::size_t c2 = 0;
      // Only a well-formed count is refused here: "a*{2}" fails, but in "a*{" the brace goes on to
      // be a literal.
      if (counted(a, b, c2)) refuse(at_, "nothing to repeat");
    }
    return add(std::move(rep));
  }

  // Needs at least one unread byte. On return the position is just after the atom, where
  // repeated() looks for a quantifier.
  std::size_t atom(std::size_t depth) {
    const std::size_t start = at_;
    const char c = pattern_[at_++];
    switch (c) {
      case '(': {
        if (more() && peek() == '?') {
          if (at_ + 1 < pattern_.size() && pattern_[at_ + 1] == ':') {
            at_ += 2;
          } else {
            refuse(at_, "only (?: ...) groups are supported (no lookaround, no named groups)");
          }
        }
        const std::size_t inner = alternation(depth + 1);
        // The inner alternation stops only at ')' or at the end of the pattern, so this refusal
        // means the end was reached.
        if (!more() || peek() != ')') refuse(at_, "missing ')' to close the group opened at byte " + decimal(start));
        ++at_;
        return inner;
      }
      case ')': refuse(start, "unmatched ')'");
      case '*':
      case '+':
      case '?': refuse(start, "nothing to repeat");
      case '^': return assertion(start, line_start);
      case '$': return assertion(start, line_end);
      case '.': {
        Node any{Node::set, start};
        add_range(any.members, 0, 127);
        // Symbols 0 to 63 live in the first word, which holds both line ends (10 and 13).
        any.members.bits[0] &= ~((std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\r'));
        any.non_ascii = true;
        return add(std::move(any));
      }
      case '[': return bracket(start);
      case '\\': return escape(start);
      default: break;
    }
    // One character, all of its bytes, so that a repetition takes the whole of it. A byte of the
    // pattern that is no part of a well-formed character stands for that stray byte in the text.
    std::size_t length = 1;
    if (static_cast<unsigned char>(c) >= 0x80) {
      length = well_formed_length(pattern_, start);
      if (length == 0) {
        Node stray{Node::set, start};
        // Unlike the escape \xFF, a raw stray byte takes the stray symbol alone.
        stray.members.add(kStray + static_cast<unsigned char>(c));
        return add(std::move(stray));
      }
    }
    at_ = start + length;
    Node literal{Node::literal, start};
    literal.bytes = std::string(pattern_.substr(start, length));
    return add(std::move(literal));
  }

  std::size_t assertion(std::size_t position, std::uint8_t kind) {
    Node node{Node::assertion, position};
    node.check = kind;
    return add(std::move(node));
  }

  // The byte an escape such as \n or \x41 stands for, after the backslash and its letter were read;
  // -1 when the letter is no such escape.
  int escaped_byte(char letter, std::size_t start) {
    switch (letter) {
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      case 'f': return '\f';
      case 'v': return '\v';
      case '0':
        // \01 would read as an octal escape elsewhere; refused rather than taken as NUL then '1'.
        if (more() && peek() >= '0' && peek() <= '9') refuse(start, "\\0 cannot be followed by a digit");
        return 0;
      case 'x': {
        // The length test comes first so that neither digit is read past the end.
        if (at_ + 2 > pattern_.size() || hex_value(pattern_[at_]) < 0 || hex_value(pattern_[at_ + 1]) < 0) {
          refuse(start, "\\x needs two hexadecimal digits");
        }
        const int value = hex_value(pattern_[at_]) * 16 + hex_value(pattern_[at_ + 1]);
        at_ += 2;
        return value;
      }
      default: break;
    }
    // ASCII punctuation, escaped, stands for itself. Letters, digits and '_' not handled above,
    // the space and non-ASCII bytes give -1, which callers refuse; so \1 is an unknown escape.
    if (static_cast<unsigned char>(letter) < 0x80 && !is_word_byte(static_cast<unsigned char>(letter)) &&
        letter != ' ') {
      return static_cast<unsigned char>(letter);
    }
    return -1;
  }

  std::size_t escape(std::size_t start) {
    if (!more()) refuse(start, "a pattern cannot end with '\\'");
    const char letter = pattern_[at_++];
    switch (letter) {
      case 'A': return assertion(start, text_start);
      case 'z': return assertion(start, text_end);
      case 'b': return assertion(start, word_boundary);
      case 'B': return assertion(start, not_word_boundary);
      case 'd':
      case 'w':
      case 's': {
        Node node{Node::set, start};
        node.members = class_set(letter);
        return add(std::move(node));
      }
      case 'D':
      case 'W':
      case 'S': {
        Node node{Node::set, start};
        // The subtraction turns 'D' into 'd'. The complement covers ASCII only, giving \D 118
        // symbols; the flag below adds the non-ASCII characters.
        node.members = ascii_complement(class_set(static_cast<char>(letter - 'A' + 'a')));
        node.non_ascii = true;
        return add(std::move(node));
      }
      default: break;
    }
    const int byte = escaped_byte(letter, start);
    if (byte < 0) refuse(start, std::string("unknown escape \\") + letter);
    // A set is used because the value may match as two different symbols, which a literal's bytes
    // cannot express.
    if (byte >= 0x80) {
      Node value{Node::set, start};
      add_byte_value(value.members, static_cast<unsigned>(byte));
      return add(std::move(value));
    }
    Node literal{Node::literal, start};
    literal.bytes = std::string(1, static_cast<char>(byte));
    return add(std::move(literal));
  }

  // One member of a class: a byte (returned), or a class escape such as \d merged into `set` (-1).
  int class_member(ByteSet& set, bool& non_ascii) {
    const std::size_t start = at_;
    const char c = pattern_[at_++];
    if (static_cast<unsigned char>(c) >= 0x80) {
      refuse(start, "a class holds ASCII characters only; write other characters as alternatives (a|é)");
    }
    if (c != '\\') return static_cast<unsigned char>(c);
    if (!more()) refuse(start, "a pattern cannot end with '\\'");
    const char letter = pattern_[at_++];
    if (letter == 'd' || letter == 'w' || letter == 's') {
      merge(set, class_set(letter));
      return -1;
    }
    if (letter == 'D' || letter == 'W' || letter == 'S') {
      merge(set, ascii_complement(class_set(static_cast<char>(letter - 'A' + 'a'))));
      non_ascii = true;
      return -1;
    }
    // Inside a class \b is the backspace byte; outside, escape() makes it a word boundary.
    if (letter == 'b') return '\b';
    const int byte = escaped_byte(letter, start);
    if (byte < 0) refuse(start, std::string("unknown escape \\") + letter + " in a class");
    return byte;
  }

  std::size_t bracket(std::size_t start) {
    Node node{Node::set, start};
    bool negated = false;
    if (more() && peek() == '^') {
      negated = true;
      ++at_;
    }
    ByteSet set;
    bool non_ascii = false;
    while (true) {
      if (!more()) refuse(start, "missing ']' to close the class");
      // A ']' closes the class even in first place: "[]" takes nothing and "[^]" takes everything.
      if (peek() == ']') {
        ++at_;
        break;
      }
      const std::size_t member_at = at_;
      const int low = class_member(set, non_ascii);
      // A '-' makes a range only with a member on both sides. In "[a-]" the ']' after it, and in
      // "[-a]" its first place, leave it a plain member.
      if (more() && peek() == '-' && at_ + 1 < pattern_.size() && pattern_[at_ + 1] != ']') {
        ++at_;
        const int high = class_member(set, non_ascii);
        if (low < 0 || high < 0) refuse(member_at, "a range cannot start or end with a class such as \\d");
        if (high < low) refuse(member_at, "range out of order");
        add_range(set, static_cast<unsigned char>(low), static_cast<unsigned char>(high));
      } else if (low >= 0) {
        set.add(static_cast<unsigned char>(low));
      }
    }
    // Done after all members are read, so that bytes above ASCII that came from a range such as
    // [\x80-\xFF] get their stray symbols too.
    for (unsigned b = 0x80; b < 0x100; ++b) {
      if (set.has(b)) add_byte_value(set, b);
    }
    if (negated) {
      node.members = ascii_complement(set);
      // A negated class takes every non-ASCII character unless a \D, \W or \S inside took them all,
      // and every stray byte but those it names (\xHH above ASCII).
      node.non_ascii = !non_ascii;
      // Words 4 to 7 hold symbols 256 to 511, the strays. [^\xC3] thus leaves out the stray C3 but
      // still takes a well-formed character that begins with that byte.
      for (int k = 4; k < 8; ++k) node.strays_left_out.bits[k] = set.bits[k];
    } else {
      node.members = set;
      node.non_ascii = non_ascii;
    }
    return add(std::move(node));
  }

  std::string_view pattern_;
  std::size_t at_ = 0;
  // Moved out to the caller by parse(), which leaves the indices valid.
  std::vector<Node> nodes_;
};

}  // namespace

// The parser only views `pattern`, but literals copy their bytes, so the nodes may outlive it.
std::vector<Node> parse(std::string_view pattern, std::size_t& root) {
  Parser parser(pattern);
  return parser.parse(root);
}

}  // namespace harness::regex_syntax
