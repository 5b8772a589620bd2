// The lazy DFA: the VM's threads without their order or their starts, so that the set of them after a
// symbol is a state, and the step from a state on a symbol, once built, is one table lookup.
#include <algorithm>
#include <cstring>

#include "harness/text/regex_program.hpp"

namespace harness::regex_syntax {
namespace {

// The cache's cap: kernels, transition rows and the index together.
constexpr std::size_t kCacheBytes = 8 * 1024 * 1024;
// A clearing after fewer text bytes than this many per state built counts as thrashing; this many
// such clearings in a row and the DFA gives up.
constexpr std::size_t kBytesPerState = 10;
constexpr std::size_t kThrashLimit = 3;

// What the assertions need of the symbol before a place, as one symbol of its kind.
unsigned before_kind(unsigned symbol) {
  if (symbol == kNoSymbol) return kNoSymbol;
  if (is_line_end(symbol)) return '\n';
  if (symbol < 0x80 && is_word_byte(static_cast<unsigned char>(symbol))) return 'a';
  return ' ';
}

}  // namespace

LazyDfa::LazyDfa(const Program& program) : program_(program) {
  // Symbols that every instruction and every assertion treats alike share a class: split the classes
  // by each distinct byte and set the program uses, and by what the assertions look at.
  std::vector<ByteSet> splitters = program.sets;
  ByteSet line_ends, words, inside;
  line_ends.add('\n');
  line_ends.add('\r');
  for (unsigned b = 0; b < 0x80; ++b) {
    if (is_word_byte(static_cast<unsigned char>(b))) words.add(b);
  }
  add_range(inside, 0x80, 0xBF);
  splitters.push_back(line_ends);
  splitters.push_back(words);
  splitters.push_back(inside);
  ByteSet bytes;
  for (const Inst& inst : program.insts) {
    if (inst.op == Inst::byte) bytes.add(inst.value);
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (!bytes.has(b)) continue;
    ByteSet one;
    one.add(b);
    splitters.push_back(one);
  }
  std::vector<std::uint32_t> label(kSymbols, 0);
  std::size_t classes = 1;
  std::vector<std::int32_t> renumber;
  for (const ByteSet& splitter : splitters) {
    // Each class becomes two: its symbols in the splitter and the others; empty halves vanish.
    renumber.assign(classes * 2, -1);
    std::size_t count = 0;
    for (unsigned s = 0; s < kSymbols; ++s) {
      const std::size_t key = label[s] * 2 + (splitter.has(s) ? 1 : 0);
      if (renumber[key] < 0) renumber[key] = static_cast<std::int32_t>(count++);
      label[s] = static_cast<std::uint32_t>(renumber[key]);
    }
    classes = count;
  }
  representative_.assign(classes + 1, kNoSymbol);
  for (unsigned s = kSymbols; s-- > 0;) {
    class_of_[s] = static_cast<std::uint16_t>(label[s]);
    representative_[label[s]] = s;
  }
  class_of_[kNoSymbol] = static_cast<std::uint16_t>(classes);
  stride_ = classes + 1;
  seen_.assign(program.insts.size(), 0);
  taken_.assign(program.insts.size(), 0);
}

void LazyDfa::clear_cache() {
  states_.clear();
  kernels_.clear();
  next_.clear();
  index_.clear();
  cache_bytes_ = 0;
}

std::int32_t LazyDfa::intern(unsigned before, const std::vector<std::uint32_t>& kernel) {
  key_.assign(1, static_cast<char>(before == kNoSymbol ? 0 : before));
  key_.append(reinterpret_cast<const char*>(kernel.data()), kernel.size() * sizeof(std::uint32_t));
  if (const auto found = index_.find(key_); found != index_.end()) return found->second;
  const std::size_t cost = key_.size() * 2 + stride_ * sizeof(std::int32_t) + sizeof(State) + 64;
  if (cache_bytes_ + cost > kCacheBytes && !states_.empty()) {
    // Full: start over with only the state asked for. Clearing again and again with little text read
    // in between means the states do not repeat, and the VM serves better.
    thrashing_ = position_ - position_at_clear_ < kBytesPerState * states_built_ ? thrashing_ + 1 : 0;
    if (thrashing_ >= kThrashLimit) return kGaveUp;
    cleared_ = true;
    position_at_clear_ = position_;
    states_built_ = 0;
    clear_cache();
  }
  const auto id = static_cast<std::int32_t>(states_.size());
  states_.push_back(State{static_cast<std::uint32_t>(kernels_.size()), static_cast<std::uint32_t>(kernel.size()),
                          before});
  kernels_.insert(kernels_.end(), kernel.begin(), kernel.end());
  next_.resize(next_.size() + stride_, kUnknown);
  index_.emplace(key_, id);
  cache_bytes_ += cost;
  ++states_built_;
  return id;
}

std::int32_t LazyDfa::state_for(unsigned before) { return intern(before_kind(before), {}); }

std::int32_t LazyDfa::step(std::int32_t state, unsigned symbol_class, std::uint64_t& budget) {
  const unsigned before = states_[static_cast<std::size_t>(state)].before;
  const unsigned after = representative_[symbol_class];
  const bool boundary = after == kNoSymbol || !inside_character(after);
  if (++generation_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    std::fill(taken_.begin(), taken_.end(), 0);
    generation_ = 1;
  }
  stack_.clear();
  kernel_.clear();
  const State& from = states_[static_cast<std::size_t>(state)];
  for (std::uint32_t k = from.kernel_size; k-- > 0;) stack_.push_back(kernels_[from.kernel_begin + k]);
  // A new attempt at every character's first byte, as the VM starts one.
  if (boundary) stack_.push_back(0);
  std::uint64_t visited = 0;
  while (!stack_.empty()) {
    const std::uint32_t p = stack_.back();
    stack_.pop_back();
    if (seen_[p] == generation_) continue;
    seen_[p] = generation_;
    ++visited;
    const Inst& inst = program_.insts[p];
    bool takes = false;
    switch (inst.op) {
      case Inst::match:
        budget -= std::min(budget, visited);
        return kMatch;
      case Inst::jump: stack_.push_back(inst.x); break;
      case Inst::split:
        stack_.push_back(inst.y);
        stack_.push_back(inst.x);
        break;
      case Inst::assertion:
        if (holds(inst.value, before, after)) stack_.push_back(p + 1);
        break;
      case Inst::byte: takes = after != kNoSymbol && inst.value == after; break;
      case Inst::set: takes = after != kNoSymbol && program_.sets[inst.x].has(after); break;
    }
    if (takes && taken_[p + 1] != generation_) {
      taken_[p + 1] = generation_;
      kernel_.push_back(p + 1);
    }
  }
  if (budget < visited) return kGaveUp;
  budget -= visited;
  if (after == kNoSymbol) return kUnknown;  // the text's end: no match, and no state after it
  std::sort(kernel_.begin(), kernel_.end());
  cleared_ = false;
  const std::int32_t target = intern(before_kind(after), kernel_);
  // The row is recorded only when the cache still holds the state it belongs to.
  if (target >= 0 && !cleared_) next_[static_cast<std::size_t>(state) * stride_ + symbol_class] = target;
  return target;
}

LazyDfa::Verdict LazyDfa::search(std::string_view text, std::size_t from, std::size_t to, std::size_t& end,
                                 std::uint64_t& budget) {
  SymbolReader reader;
  position_ = from;
  position_at_clear_ = from;
  thrashing_ = 0;
  std::int32_t state = state_for(from == 0 ? kNoSymbol : static_cast<unsigned char>(text[from - 1]));
  if (state == kGaveUp) return Verdict::gave_up;
  // The hot loop: an ASCII byte outside a character is its own symbol, and a built step is a lookup.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::int32_t* table = next_.data();
  const std::size_t stride = stride_;
  std::size_t row = static_cast<std::size_t>(state) * stride;
  for (std::size_t at = from; at < to; ++at) {
    const unsigned byte = bytes[at];
    const unsigned symbol_class = class_of_[byte < 0x80 ? reader.read_ascii(byte) : reader.read(text, at)];
    std::int32_t next = table[row + symbol_class];
    if (next < 0) {
      position_ = at;
      next = step(static_cast<std::int32_t>(row / stride), symbol_class, budget);
      if (next == kGaveUp) return Verdict::gave_up;
      if (next == kMatch) {
        end = at;
        return Verdict::match;
      }
      table = next_.data();
    }
    row = static_cast<std::size_t>(next) * stride;
  }
  state = static_cast<std::int32_t>(row / stride);
  // At the window's end, with the symbol after it in view: does a thread reach the end of the program?
  const unsigned after = to < text.size() ? reader.read(text, to) : kNoSymbol;
  const std::int32_t last = step(state, class_of_[after], budget);
  if (last == kGaveUp) return Verdict::gave_up;
  if (last == kMatch) {
    end = to;
    return Verdict::match;
  }
  return Verdict::no_match;
}

}  // namespace harness::regex_syntax
