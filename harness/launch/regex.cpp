#include "harness/launch/regex.hpp"

#include <charconv>
#include <utility>

#include "harness/core/panic.hpp"
#include "harness/core/show.hpp"

namespace harness {
namespace {

// Patterns nest groups at most this deep: the parser and the compiler recurse once per level.
constexpr std::size_t kMaxNesting = 64;
// The largest count a repetition may give.
constexpr std::uint32_t kMaxRepeat = 1000;
// The largest program a pattern may compile to, once its counted repetitions are spelt out.
constexpr std::size_t kMaxProgram = 100'000;
constexpr std::uint32_t kUnbounded = UINT32_MAX;

enum Assertion : std::uint8_t { line_start, line_end, text_start, text_end, word_boundary, not_word_boundary };

using ByteSet = Regex::ByteSet;
using Inst = Regex::Inst;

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

bool is_word_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

void add_range(ByteSet& set, unsigned char low, unsigned char high) {
  for (unsigned b = low; b <= high; ++b) set.add(static_cast<unsigned char>(b));
}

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
  for (int k = 0; k < 4; ++k) into.bits[k] |= from.bits[k];
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Raised inside the parser and the compiler, caught at their edge and turned into a RegexError.
struct Refusal {
  std::size_t position;
  std::string reason;
};

class Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {}

  std::vector<Node> parse(std::size_t& root) {
    root = alternation(0);
    if (at_ < pattern_.size()) refuse(at_, "unmatched ')'");
    return std::move(nodes_);
  }

 private:
  [[noreturn]] void refuse(std::size_t position, std::string reason) { throw Refusal{position, std::move(reason)}; }

  std::size_t add(Node node) {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
  }

  bool more() const { return at_ < pattern_.size(); }
  char peek() const { return pattern_[at_]; }

  std::size_t alternation(std::size_t depth) {
    if (depth > kMaxNesting) refuse(at_, "groups nest more than 64 deep");
    Node alt{Node::alternation, at_};
    alt.kids.push_back(sequence(depth));
    while (more() && peek() == '|') {
      ++at_;
      alt.kids.push_back(sequence(depth));
    }
    if (alt.kids.size() == 1) return alt.kids[0];
    return add(std::move(alt));
  }

  std::size_t sequence(std::size_t depth) {
    Node seq{Node::concat, at_};
    while (more() && peek() != '|' && peek() != ')') seq.kids.push_back(repeated(depth));
    if (seq.kids.size() == 1) return seq.kids[0];
    if (seq.kids.empty()) return add(Node{Node::empty, seq.position});
    return add(std::move(seq));
  }

  // "{m}", "{m,}" or "{m,n}" at the current place: its bounds, and the place after it. Anything else
  // is not a repetition, and the brace stands for itself.
  bool counted(std::uint32_t& min, std::uint32_t& max, std::size_t& after) const {
    std::size_t i = at_ + 1;
    auto number = [&](std::uint32_t& value) {
      const std::size_t start = i;
      std::uint64_t n = 0;
      while (i < pattern_.size() && pattern_[i] >= '0' && pattern_[i] <= '9') {
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(pattern_[i] - '0'), UINT32_MAX);
        ++i;
      }
      value = static_cast<std::uint32_t>(n);
      return i > start;
    };
    if (!number(min)) return false;
    max = min;
    if (i < pattern_.size() && pattern_[i] == ',') {
      ++i;
      if (!number(max)) max = kUnbounded;
    }
    if (i >= pattern_.size() || pattern_[i] != '}') return false;
    after = i + 1;
    return true;
  }

  std::size_t repeated(std::size_t depth) {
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
      return atom_index;
    }
    if (nodes_[atom_index].kind == Node::assertion) refuse(at_, "nothing to repeat");
    const std::size_t quantifier = at_;
    at_ = after;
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
      if (counted(a, b, c2)) refuse(at_, "nothing to repeat");
    }
    return add(std::move(rep));
  }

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
        if (!more() || peek() != ')') refuse(at_, "missing ')' to close the group opened at byte " + count(start));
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
        add_range(any.ascii, 0, 127);
        any.ascii.bits[0] &= ~((std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\r'));
        any.non_ascii = true;
        return add(std::move(any));
      }
      case '[': return bracket(start);
      case '\\': return escape(start);
      default: break;
    }
    // One character, all of its bytes, so that a repetition takes the whole of it.
    const auto lead = static_cast<unsigned char>(c);
    std::size_t length = 1;
    if (lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::size_t end = start + 1;
    while (end < pattern_.size() && end < start + length &&
           (static_cast<unsigned char>(pattern_[end]) & 0xC0) == 0x80) {
      ++end;
    }
    at_ = end;
    Node literal{Node::literal, start};
    literal.bytes = std::string(pattern_.substr(start, end - start));
    return add(std::move(literal));
  }

  std::size_t assertion(std::size_t position, std::uint8_t kind) {
    Node node{Node::assertion, position};
    node.check = kind;
    return add(std::move(node));
  }

  static std::string count(std::size_t value) {
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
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
      case '0': return 0;
      case 'x': {
        if (at_ + 2 > pattern_.size() || hex_value(pattern_[at_]) < 0 || hex_value(pattern_[at_ + 1]) < 0) {
          refuse(start, "\\x needs two hexadecimal digits");
        }
        const int value = hex_value(pattern_[at_]) * 16 + hex_value(pattern_[at_ + 1]);
        at_ += 2;
        return value;
      }
      default: break;
    }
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
        node.ascii = class_set(letter);
        return add(std::move(node));
      }
      case 'D':
      case 'W':
      case 'S': {
        Node node{Node::set, start};
        node.ascii = ascii_complement(class_set(static_cast<char>(letter - 'A' + 'a')));
        node.non_ascii = true;
        return add(std::move(node));
      }
      default: break;
    }
    const int byte = escaped_byte(letter, start);
    if (byte < 0) refuse(start, std::string("unknown escape \\") + letter);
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
      if (peek() == ']') {
        ++at_;
        break;
      }
      const std::size_t member_at = at_;
      const int low = class_member(set, non_ascii);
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
    if (negated) {
      node.ascii = ascii_complement(set);
      // A negated class takes every non-ASCII character unless a \D, \W or \S inside took them all.
      node.non_ascii = !non_ascii;
    } else {
      node.ascii = set;
      node.non_ascii = non_ascii;
    }
    return add(std::move(node));
  }

  std::string_view pattern_;
  std::size_t at_ = 0;
  std::vector<Node> nodes_;
};

class Compiler {
 public:
  Compiler(const std::vector<Node>& nodes, std::vector<Inst>& program, std::vector<ByteSet>& sets)
      : nodes_(nodes), program_(program), sets_(sets) {
    ByteSet lead2, lead3, lead4, tail;
    add_range(lead2, 0xC2, 0xDF);
    add_range(lead3, 0xE0, 0xEF);
    add_range(lead4, 0xF0, 0xF4);
    add_range(tail, 0x80, 0xBF);
    lead2_ = add_set(lead2);
    lead3_ = add_set(lead3);
    lead4_ = add_set(lead4);
    tail_ = add_set(tail);
  }

  void compile(std::size_t root) {
    emit_node(root, 0);
    emit(Inst{Inst::match, 0, 0, 0});
  }

 private:
  std::uint32_t add_set(const ByteSet& set) {
    sets_.push_back(set);
    return static_cast<std::uint32_t>(sets_.size() - 1);
  }

  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  std::uint32_t emit(Inst inst) {
    if (program_.size() >= kMaxProgram) {
      // Blame the outermost repetition being spelt out: that is the one to make smaller.
      throw Refusal{repeat_position_ != kNone ? repeat_position_ : position_,
                    "the pattern is too large once its repetitions are spelt out"};
    }
    program_.push_back(inst);
    return here() - 1;
  }

  void emit_set(std::uint32_t set) { emit(Inst{Inst::set, 0, set, 0}); }

  // Any well-formed UTF-8 sequence of two to four bytes (the finer limits on the second byte are
  // left to the output's own validity).
  void emit_non_ascii() {
    const std::uint32_t first = emit(Inst{Inst::split, 0, 0, 0});
    program_[first].x = here();
    emit_set(lead2_);
    emit_set(tail_);
    const std::uint32_t done2 = emit(Inst{Inst::jump, 0, 0, 0});
    program_[first].y = here();
    const std::uint32_t second = emit(Inst{Inst::split, 0, 0, 0});
    program_[second].x = here();
    emit_set(lead3_);
    emit_set(tail_);
    emit_set(tail_);
    const std::uint32_t done3 = emit(Inst{Inst::jump, 0, 0, 0});
    program_[second].y = here();
    emit_set(lead4_);
    emit_set(tail_);
    emit_set(tail_);
    emit_set(tail_);
    program_[done2].x = here();
    program_[done3].x = here();
  }

  void emit_node(std::size_t index, std::size_t depth) {
    const Node& node = nodes_[index];
    position_ = node.position;
    switch (node.kind) {
      case Node::empty: return;
      case Node::literal:
        for (char b : node.bytes) emit(Inst{Inst::byte, static_cast<std::uint8_t>(b), 0, 0});
        return;
      case Node::assertion: emit(Inst{Inst::assertion, node.check, 0, 0}); return;
      case Node::set: {
        if (!node.non_ascii) {
          emit_set(add_set(node.ascii));
          return;
        }
        const std::uint32_t split = emit(Inst{Inst::split, 0, 0, 0});
        program_[split].x = here();
        emit_set(add_set(node.ascii));
        const std::uint32_t done = emit(Inst{Inst::jump, 0, 0, 0});
        program_[split].y = here();
        emit_non_ascii();
        program_[done].x = here();
        return;
      }
      case Node::concat:
        for (std::size_t kid : node.kids) emit_node(kid, depth + 1);
        return;
      case Node::alternation: {
        std::vector<std::uint32_t> jumps;
        for (std::size_t k = 0; k < node.kids.size(); ++k) {
          if (k + 1 < node.kids.size()) {
            const std::uint32_t split = emit(Inst{Inst::split, 0, 0, 0});
            program_[split].x = here();
            emit_node(node.kids[k], depth + 1);
            jumps.push_back(emit(Inst{Inst::jump, 0, 0, 0}));
            program_[split].y = here();
          } else {
            emit_node(node.kids[k], depth + 1);
          }
        }
        for (std::uint32_t jump : jumps) program_[jump].x = here();
        return;
      }
      case Node::repeat: emit_repeat(node, depth); return;
    }
  }

  // Points a repetition's split into the body first when greedy, past it first when lazy.
  void aim(std::uint32_t split, bool greedy, std::uint32_t into, std::uint32_t past) {
    program_[split].x = greedy ? into : past;
    program_[split].y = greedy ? past : into;
  }

  void emit_repeat(const Node& node, std::size_t depth) {
    const bool outermost = repeat_position_ == kNone;
    if (outermost) repeat_position_ = node.position;
    emit_repeat_body(node, depth);
    if (outermost) repeat_position_ = kNone;
  }

  void emit_repeat_body(const Node& node, std::size_t depth) {
    const std::size_t kid = node.kids[0];
    for (std::uint32_t k = 0; k < node.min; ++k) emit_node(kid, depth + 1);
    if (node.max == kUnbounded) {
      const std::uint32_t loop = emit(Inst{Inst::split, 0, 0, 0});
      emit_node(kid, depth + 1);
      emit(Inst{Inst::jump, 0, loop, 0});
      aim(loop, node.greedy, loop + 1, here());
      return;
    }
    std::vector<std::uint32_t> splits;
    for (std::uint32_t k = node.min; k < node.max; ++k) {
      const std::uint32_t split = emit(Inst{Inst::split, 0, 0, 0});
      splits.push_back(split);
      emit_node(kid, depth + 1);
    }
    for (std::uint32_t split : splits) aim(split, node.greedy, split + 1, here());
  }

  const std::vector<Node>& nodes_;
  std::vector<Inst>& program_;
  std::vector<ByteSet>& sets_;
  std::uint32_t lead2_ = 0, lead3_ = 0, lead4_ = 0, tail_ = 0;
  static constexpr std::size_t kNone = SIZE_MAX;
  std::size_t position_ = 0;
  std::size_t repeat_position_ = kNone;
};

// The threads of one step: the program counters in priority order, each once (a sparse set), and
// the start of the match each thread is building.
class ThreadList {
 public:
  explicit ThreadList(std::size_t size) : index_(size, 0) {
    pcs_.reserve(size);
    starts_.reserve(size);
  }
  bool has(std::uint32_t pc) const { return index_[pc] < pcs_.size() && pcs_[index_[pc]] == pc; }
  void add(std::uint32_t pc, std::size_t start) {
    index_[pc] = static_cast<std::uint32_t>(pcs_.size());
    pcs_.push_back(pc);
    starts_.push_back(start);
  }
  void clear() {
    pcs_.clear();
    starts_.clear();
  }
  std::size_t size() const { return pcs_.size(); }
  std::uint32_t pc(std::size_t k) const { return pcs_[k]; }
  std::size_t start(std::size_t k) const { return starts_[k]; }

 private:
  std::vector<std::uint32_t> index_;
  std::vector<std::uint32_t> pcs_;
  std::vector<std::size_t> starts_;
};

bool holds(std::uint8_t check, std::string_view text, std::size_t at) {
  const bool has_before = at > 0;
  const bool has_after = at < text.size();
  const auto before = has_before ? static_cast<unsigned char>(text[at - 1]) : 0;
  const auto after = has_after ? static_cast<unsigned char>(text[at]) : 0;
  switch (check) {
    case line_start: return !has_before || before == '\n' || before == '\r';
    case line_end: return !has_after || after == '\n' || after == '\r';
    case text_start: return !has_before;
    case text_end: return !has_after;
    case word_boundary:
    case not_word_boundary: {
      const bool boundary = (has_before && is_word_byte(before)) != (has_after && is_word_byte(after));
      return boundary == (check == word_boundary);
    }
    default: return false;
  }
}

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, RegexError& error) {
  Regex regex;
  regex.pattern_ = std::string(pattern);
  try {
    Parser parser(pattern);
    std::size_t root = 0;
    const std::vector<Node> nodes = parser.parse(root);
    Compiler compiler(nodes, regex.program_, regex.sets_);
    compiler.compile(root);
  } catch (const Refusal& refusal) {
    error = RegexError{refusal.position, refusal.reason};
    return std::nullopt;
  }
  return regex;
}

Regex::Regex(std::string_view pattern, std::source_location where) {
  RegexError error;
  auto compiled = compile(pattern, error);
  if (!compiled) fail(regex_error_message(pattern, error), where);
  *this = std::move(*compiled);
}

std::optional<RegexMatch> Regex::search(std::string_view text) const { return run(text, false); }

bool Regex::full_match(std::string_view text) const { return run(text, true).has_value(); }

std::optional<RegexMatch> Regex::run(std::string_view text, bool whole) const {
  ThreadList current(program_.size());
  ThreadList next(program_.size());
  std::vector<std::uint32_t> stack;
  std::optional<RegexMatch> found;

  // Follows jumps, splits and assertions from `pc` at `at` and adds every thread it reaches to
  // `list`, in priority order; an explicit stack stands in for recursion.
  auto follow = [&](ThreadList& list, std::uint32_t pc, std::size_t start, std::size_t at) {
    stack.push_back(pc);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      if (list.has(p)) continue;
      list.add(p, start);
      const Inst& inst = program_[p];
      switch (inst.op) {
        case Inst::jump: stack.push_back(inst.x); break;
        case Inst::split:
          stack.push_back(inst.y);
          stack.push_back(inst.x);
          break;
        case Inst::assertion:
          if (holds(inst.value, text, at)) stack.push_back(p + 1);
          break;
        default: break;
      }
    }
  };

  for (std::size_t at = 0;; ++at) {
    // A new attempt starts at each place, after (so below) the attempts already under way, until one
    // has matched: the leftmost match wins.
    if (!found && (!whole || at == 0)) follow(current, 0, at, at);
    if (current.size() == 0) break;
    next.clear();
    for (std::size_t k = 0; k < current.size(); ++k) {
      const Inst& inst = program_[current.pc(k)];
      if (inst.op == Inst::match) {
        if (whole && at != text.size()) continue;
        found = RegexMatch{current.start(k), at};
        break;  // the threads after this one are less preferred
      }
      if (at == text.size()) continue;
      const auto b = static_cast<unsigned char>(text[at]);
      const bool takes = inst.op == Inst::byte ? inst.value == b : inst.op == Inst::set && sets_[inst.x].has(b);
      if (takes) follow(next, current.pc(k) + 1, current.start(k), at + 1);
    }
    std::swap(current, next);
    if (at == text.size()) break;
  }
  return found;
}

std::string regex_error_message(std::string_view pattern, const RegexError& error) {
  char buffer[24];
  const std::string position(buffer, std::to_chars(buffer, buffer + sizeof buffer, error.position).ptr);
  const std::size_t before = error.position <= pattern.size() ? error.position : pattern.size();
  // The caret stands under the offending character of the quoted pattern: the opening quote and the
  // pattern's escaped bytes before it take the room.
  const std::size_t column = quote_text(pattern.substr(0, before), pattern.size()).size() - 1;
  return "bad regular expression at byte " + position + ": " + error.reason + "\n  " +
         quote_text(pattern, pattern.size()) + "\n  " + std::string(column, ' ') + "^";
}

}  // namespace harness
