#pragma once
// The compiled form of a regular expression and the two machines that run it: the Pike VM
// (regex_vm.cpp), the reference for what matches and where, and the lazy DFA (regex_dfa.cpp), which
// answers only whether something matches, at a table lookup per byte.
// Internal to the engine: only its own files (harness/text/regex*) include it (tools/check_layers.py
// holds them to that); not installed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "harness/text/regex.hpp"
#include "harness/text/regex_syntax.hpp"

namespace harness::regex_syntax {

// The largest program a pattern may compile to, once its counted repetitions are spelt out.
inline constexpr std::size_t kMaxProgram = 100'000;
// How many steps (a thread of the VM at a position, or an instruction visited while the DFA builds a
// state) one search may take before it gives up: about a second of work.
inline constexpr std::uint64_t kStepBudget = std::uint64_t{1} << 27;

// One step of the program.
struct Inst {
  enum Op : std::uint8_t { byte, set, split, jump, assertion, match };
  Op op = match;
  std::uint8_t value = 0;  // the byte, or the assertion
  std::uint32_t x = 0;     // set: the set's index; split, jump: the first (preferred) target
  std::uint32_t y = 0;     // split: the second target
};

struct Program {
  std::vector<Inst> insts;
  std::vector<ByteSet> sets;
  // Bytes every match holds, in this order; empty when the pattern promises none.
  std::string required;
  // Whether the pattern is `required` and nothing else (no assertion, no choice).
  bool literal = false;
  // Whether some instruction takes a line end: if none does, every match lies inside one line.
  bool crosses_lines = false;
  // What makes the program large, for the message of a search that gave up: the outermost
  // repetition on the way through the largest parts (or the largest leaf), and its size.
  std::size_t costly_position = 0;
  bool costly_is_repetition = false;
  std::uint64_t costly_size = 0;
};

// Compiles `pattern`; raises a Refusal for a pattern the syntax does not take or that is too large.
Program compile_program(std::string_view pattern);

// What a run of the VM found in the window [from, to] of a text: the leftmost match the pattern
// prefers, or none, or that the budget ran out first.
struct VmResult {
  std::optional<RegexMatch> match;
  bool gave_up = false;
};

// Runs the VM over the positions from..to of `text` (`from` at the text's start or just after a line
// end; assertions see the bytes around the window). With `whole`, only a match of all of it counts.
// Spends `budget`.
VmResult run_vm(const Program& program, std::string_view text, std::size_t from, std::size_t to, bool whole,
                std::uint64_t& budget);

// The DFA over a program's threads: each state is the set of instructions live after a symbol, with
// what that symbol was as the assertions need it. States are built on demand and kept in a cache of
// capped size, cleared when full; when it is cleared again and again with little progress between,
// the DFA gives up and the caller falls back to the VM.
class LazyDfa {
 public:
  explicit LazyDfa(const Program& program);

  enum class Verdict { match, no_match, gave_up };
  // Whether a match that starts in [from, to] ends by `to` (the same start rule as run_vm's); on a
  // match `end` is the earliest end of one. Spends `budget` on the states it builds.
  Verdict search(std::string_view text, std::size_t from, std::size_t to, std::size_t& end, std::uint64_t& budget);

 private:
  static constexpr std::int32_t kUnknown = -1;
  static constexpr std::int32_t kMatch = -2;
  static constexpr std::int32_t kGaveUp = -3;

  std::int32_t state_for(unsigned before);
  std::int32_t step(std::int32_t state, unsigned symbol_class, std::uint64_t& budget);
  std::int32_t intern(unsigned before, const std::vector<std::uint32_t>& kernel);
  void clear_cache();

  const Program& program_;
  std::uint16_t class_of_[kSymbols + 1] = {};  // the last entry: the text's end
  std::vector<unsigned> representative_;       // a symbol of each class (kNoSymbol for the end's)
  std::size_t stride_ = 0;                     // classes, the end's included

  struct State {
    std::uint32_t kernel_begin = 0;
    std::uint32_t kernel_size = 0;
    unsigned before = 0;  // the symbol the assertions see before the next one: kNoSymbol, '\n', 'a', ' '
  };
  std::vector<State> states_;
  std::vector<std::uint32_t> kernels_;
  std::vector<std::int32_t> next_;  // states_ x stride_
  std::unordered_map<std::string, std::int32_t> index_;
  std::size_t cache_bytes_ = 0;

  // The scratch of one step: instructions seen (by generation) and the next kernel.
  std::vector<std::uint32_t> seen_;
  std::vector<std::uint32_t> taken_;
  std::uint32_t generation_ = 0;
  std::vector<std::uint32_t> stack_;
  std::vector<std::uint32_t> kernel_;
  std::string key_;

  // Progress between clearings, to tell a cache that thrashes.
  bool cleared_ = false;
  std::size_t thrashing_ = 0;
  std::size_t states_built_ = 0;
  std::size_t position_ = 0;
  std::size_t position_at_clear_ = 0;
};

}  // namespace harness::regex_syntax
