#include "harness/launch/regex.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "harness/core/panic.hpp"
#include "harness/core/show.hpp"
#include "harness/launch/regex_syntax.hpp"

namespace harness::regex_syntax {
namespace {

using Inst = Regex::Inst;

// The largest program a pattern may compile to, once its counted repetitions are spelt out.
constexpr std::size_t kMaxProgram = 100'000;

// The size of the program each node compiles to (saturating far above kMaxProgram), and whether it
// holds an instruction that takes a byte. The parser adds a node after its children, so one pass in
// index order sees every child before its parent.
struct Sizes {
  std::vector<std::uint64_t> size;
  std::vector<bool> consumes;
};

constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
constexpr std::uint64_t kNonAsciiSize = 10;  // emit_non_ascii

std::uint64_t capped(std::uint64_t value) { return value < kSaturated ? value : kSaturated; }

Sizes measure(const std::vector<Node>& nodes) {
  Sizes out{std::vector<std::uint64_t>(nodes.size(), 0), std::vector<bool>(nodes.size(), false)};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    std::uint64_t size = 0;
    bool consumes = false;
    switch (node.kind) {
      case Node::empty: break;
      case Node::literal: size = node.bytes.size(); consumes = true; break;
      case Node::assertion: size = 1; break;
      case Node::set: size = node.non_ascii ? 3 + kNonAsciiSize : 1; consumes = true; break;
      case Node::concat:
      case Node::alternation:
        for (std::size_t kid : node.kids) {
          size = capped(size + out.size[kid]);
          consumes = consumes || out.consumes[kid];
        }
        if (node.kind == Node::alternation) size = capped(size + 2 * (node.kids.size() - 1));
        break;
      case Node::repeat: {
        const std::uint64_t body = out.size[node.kids[0]];
        consumes = out.consumes[node.kids[0]];
        if (!consumes) {
          // A body that takes no byte matches the same however often it is repeated: one copy when
          // the repetition needs one, else none, since skipping it matches the same.
          size = node.min > 0 ? body : 0;
        } else {
          size = capped(node.min * body);
          size = capped(size + (node.max == kUnbounded ? body + 2 : (node.max - node.min) * (body + 1)));
        }
        break;
      }
    }
    out.size[i] = size;
    out.consumes[i] = consumes;
  }
  return out;
}

// Turns the tree into the program: Thompson's construction, a counted repetition spelt out as copies
// of its body. The size of every repetition is known before its first copy is written, so a pattern
// too large is refused at once, naming the outermost repetition that makes it so. Recurses once per
// node level, which the parser's nesting limit bounds.
class Compiler {
 public:
  Compiler(const std::vector<Node>& nodes, std::vector<Inst>& program, std::vector<ByteSet>& sets)
      : nodes_(nodes), sizes_(measure(nodes)), program_(program), sets_(sets) {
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
    if (sizes_.size[root] + 1 > kMaxProgram) refuse_size(heaviest_repetition(root));
    emit_node(root, 0);
    emit(Inst{Inst::match, 0, 0, 0});
  }

 private:
  // The outermost repetition on the way from `index` down through the largest parts: the one to make
  // smaller. A pattern without one is blamed on its largest leaf.
  std::size_t heaviest_repetition(std::size_t index) const {
    while (nodes_[index].kind != Node::repeat && !nodes_[index].kids.empty()) {
      std::size_t heaviest = nodes_[index].kids[0];
      for (std::size_t kid : nodes_[index].kids) {
        if (sizes_.size[kid] > sizes_.size[heaviest]) heaviest = kid;
      }
      index = heaviest;
    }
    return index;
  }

  [[noreturn]] void refuse_size(std::size_t index) {
    throw Refusal{nodes_[index].position, "the pattern is too large once its repetitions are spelt out (" +
                                              std::to_string(sizes_.size[index]) + " instructions; at most " +
                                              std::to_string(kMaxProgram) + ")"};
  }

  std::uint32_t add_set(const ByteSet& set) {
    sets_.push_back(set);
    return static_cast<std::uint32_t>(sets_.size() - 1);
  }

  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  std::uint32_t emit(Inst inst) {
    program_.push_back(inst);
    return here() - 1;
  }

  void emit_set(std::uint32_t set) { emit(Inst{Inst::set, 0, set, 0}); }

  // Any well-formed UTF-8 sequence of two to four bytes (the finer limits on the second byte are
  // left to the output's own validity), a lead byte then its continuation bytes, shared.
  void emit_non_ascii() {
    const std::uint32_t first = emit(Inst{Inst::split, 0, 0, 0});
    program_[first].x = here();
    emit_set(lead2_);
    const std::uint32_t to_one_tail = emit(Inst{Inst::jump, 0, 0, 0});
    program_[first].y = here();
    const std::uint32_t second = emit(Inst{Inst::split, 0, 0, 0});
    program_[second].x = here();
    emit_set(lead3_);
    const std::uint32_t to_two_tails = emit(Inst{Inst::jump, 0, 0, 0});
    program_[second].y = here();
    emit_set(lead4_);
    emit_set(tail_);
    program_[to_two_tails].x = here();
    emit_set(tail_);
    program_[to_one_tail].x = here();
    emit_set(tail_);
  }

  void emit_node(std::size_t index, std::size_t depth) {
    const Node& node = nodes_[index];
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
    const std::size_t kid = node.kids[0];
    if (!sizes_.consumes[kid]) {
      if (node.min > 0) emit_node(kid, depth + 1);
      return;
    }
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
  const Sizes sizes_;
  std::vector<Inst>& program_;
  std::vector<ByteSet>& sets_;
  std::uint32_t lead2_ = 0, lead3_ = 0, lead4_ = 0, tail_ = 0;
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
}  // namespace harness::regex_syntax

namespace harness {

std::optional<Regex> Regex::compile(std::string_view pattern, RegexError& error) {
  Regex regex;
  regex.pattern_ = std::string(pattern);
  try {
    std::size_t root = 0;
    const std::vector<regex_syntax::Node> nodes = regex_syntax::parse(pattern, root);
    regex_syntax::Compiler compiler(nodes, regex.program_, regex.sets_);
    compiler.compile(root);
  } catch (const regex_syntax::Refusal& refusal) {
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
  regex_syntax::ThreadList current(program_.size());
  regex_syntax::ThreadList next(program_.size());
  std::vector<std::uint32_t> stack;
  std::optional<RegexMatch> found;

  // Follows jumps, splits and assertions from `pc` at `at` and adds every thread it reaches to
  // `list`, in priority order; an explicit stack stands in for recursion.
  auto follow = [&](regex_syntax::ThreadList& list, std::uint32_t pc, std::size_t start, std::size_t at) {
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
          if (regex_syntax::holds(inst.value, text, at)) stack.push_back(p + 1);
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
  const std::size_t at = error.position <= pattern.size() ? error.position : pattern.size();
  // A long pattern is shown as kShownBytes of it around the offending place, with what was left out
  // on either side counted. The window starts on a character's first byte, so that the quote shows
  // characters whole.
  std::size_t from = 0;
  if (pattern.size() > kShownBytes && at > kShownBytes / 2) {
    from = std::min(at - kShownBytes / 2, pattern.size() - kShownBytes);
    while (from > 0 && (static_cast<unsigned char>(pattern[from]) & 0xC0) == 0x80) --from;
  }
  const std::string skipped = from > 0 ? "(" + std::to_string(from) + " bytes left out) " : "";
  const std::string_view shown = pattern.substr(from);
  // The caret stands under the offending character of the quoted pattern: the opening quote and the
  // pattern's escaped bytes before it take the room.
  const std::size_t column = skipped.size() + quote_text(shown.substr(0, at - from), pattern.size()).size() - 1;
  return "bad regular expression at byte " + std::to_string(error.position) + ": " + error.reason + "\n  " +
         skipped + quote_text(shown) + "\n  " + std::string(column, ' ') + "^";
}

}  // namespace harness
