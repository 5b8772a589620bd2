// The Pike VM: every live thread of the automaton steps through the text in lock step, one symbol at
// a time, in the order the pattern prefers them. Its time is the window's length times the threads
// alive, its memory proportional to the program, and it never recurses on the text.
#include <utility>

#include "harness/text/regex_program.hpp"

namespace harness::regex_syntax {
namespace {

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

}  // namespace

VmResult run_vm(const Program& program, std::string_view text, std::size_t from, std::size_t to, bool whole,
                std::uint64_t& budget) {
  const std::vector<Inst>& insts = program.insts;
  ThreadList current(insts.size());
  ThreadList next(insts.size());
  std::vector<std::uint32_t> stack;
  VmResult result;
  SymbolReader reader;

  // The symbol before the window: the window starts at the text's start or after a line end, so a
  // byte is enough to say which.
  unsigned before = from == 0 ? kNoSymbol : static_cast<unsigned char>(text[from - 1]);
  unsigned after = from < text.size() ? reader.read(text, from) : kNoSymbol;

  // Follows jumps, splits and assertions from `pc` between `before` and `after` and adds every thread
  // it reaches to `list`, in priority order; an explicit stack stands in for recursion.
  auto follow = [&](ThreadList& list, std::uint32_t pc, std::size_t start) {
    stack.push_back(pc);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      if (list.has(p)) continue;
      list.add(p, start);
      const Inst& inst = insts[p];
      switch (inst.op) {
        case Inst::jump: stack.push_back(inst.x); break;
        case Inst::split:
          stack.push_back(inst.y);
          stack.push_back(inst.x);
          break;
        case Inst::assertion:
          if (holds(inst.value, before, after)) stack.push_back(p + 1);
          break;
        default: break;
      }
    }
  };

  for (std::size_t at = from;; ++at) {
    // A new attempt starts at each character's first byte, after (so below) the attempts already under
    // way, until one has matched: the leftmost match wins.
    const bool boundary = after == kNoSymbol || !inside_character(after);
    if (!result.match && boundary && (!whole || at == from)) follow(current, 0, at);
    // With no thread left, only a later attempt can match: none comes after a match, in a whole match,
    // or at the window's end. (Inside a character none starts, and the next position may start one.)
    if (current.size() == 0 && (result.match || whole || at == to)) break;
    if (budget < current.size()) {
      result.gave_up = true;
      return result;
    }
    budget -= current.size();
    next.clear();
    const unsigned symbol = after;
    if (at < to) {
      before = symbol;
      after = at + 1 < text.size() ? reader.read(text, at + 1) : kNoSymbol;
    }
    for (std::size_t k = 0; k < current.size(); ++k) {
      const Inst& inst = insts[current.pc(k)];
      if (inst.op == Inst::match) {
        if (whole && at != text.size()) continue;
        result.match = RegexMatch{current.start(k), at};
        break;  // the threads after this one are less preferred
      }
      if (at == to) continue;
      const bool takes = inst.op == Inst::byte ? inst.value == symbol
                                               : inst.op == Inst::set && program.sets[inst.x].has(symbol);
      if (takes) follow(next, current.pc(k) + 1, current.start(k));
    }
    std::swap(current, next);
    if (at == to) break;
  }
  return result;
}

}  // namespace harness::regex_syntax
