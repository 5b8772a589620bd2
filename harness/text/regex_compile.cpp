#include <optional>
#include <string>
#include <utility>

#include "harness/text/regex_program.hpp"

namespace harness::regex_syntax {
namespace {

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
    for (unsigned b = 0x80; b < 0x100; ++b) stray_.add(kStray + b);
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

  std::uint64_t size_of(std::size_t index) const { return sizes_.size[index]; }

 private:
  [[noreturn]] void refuse_size(std::size_t index) {
    throw Refusal{nodes_[index].position, "the pattern is too large once its repetitions are spelt out (" +
                                              std::to_string(sizes_.size[index]) + " instructions; at most " +
                                              std::to_string(kMaxProgram) + ")"};
  }

  // Equal sets share an index, so that the DFA's classes of symbols come from the distinct ones.
  std::uint32_t add_set(const ByteSet& set) {
    for (std::uint32_t k = 0; k < sets_.size(); ++k) {
      if (sets_[k] == set) return k;
    }
    sets_.push_back(set);
    return static_cast<std::uint32_t>(sets_.size() - 1);
  }

  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  std::uint32_t emit(Inst inst) {
    program_.push_back(inst);
    return here() - 1;
  }

  void emit_set(std::uint32_t set) { emit(Inst{Inst::set, 0, set, 0}); }

  // A well-formed UTF-8 character of two to four bytes: its first byte, then its continuation bytes,
  // shared. The reader marks every byte of a malformed sequence stray, so these loose ranges take
  // exactly the well-formed characters.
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
          emit_set(add_set(node.members));
          return;
        }
        // Its own members and every stray byte, or a well-formed character of two to four bytes.
        ByteSet members = node.members;
        for (int k = 4; k < 8; ++k) members.bits[k] |= stray_.bits[k] & ~node.strays_left_out.bits[k];
        const std::uint32_t split = emit(Inst{Inst::split, 0, 0, 0});
        program_[split].x = here();
        emit_set(add_set(members));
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
  ByteSet stray_;
};

// What the prefilter can use: for each node, the bytes it always matches exactly when it has no
// choice and no assertion (`exact`), and the longest run of bytes every match of it holds (`best`).
// Computed in index order, children first, as the sizes are.
struct Literals {
  std::vector<std::optional<std::string>> exact;
  std::vector<std::string> best;
};

Literals find_literals(const std::vector<Node>& nodes) {
  Literals out{std::vector<std::optional<std::string>>(nodes.size()), std::vector<std::string>(nodes.size())};
  auto keep_longer = [](std::string& best, const std::string& candidate) {
    if (candidate.size() > best.size()) best = candidate;
  };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    switch (node.kind) {
      case Node::empty: out.exact[i] = std::string(); break;
      case Node::literal:
        out.exact[i] = node.bytes;
        out.best[i] = node.bytes;
        break;
      case Node::assertion:
      case Node::set:
      case Node::alternation: break;
      case Node::concat: {
        // Runs of exact parts join; an assertion takes no byte, so the run goes on past it.
        std::string run;
        std::string exact;
        bool all_exact = true;
        for (std::size_t kid : node.kids) {
          if (out.exact[kid]) {
            run += *out.exact[kid];
            exact += *out.exact[kid];
            continue;
          }
          all_exact = false;
          if (nodes[kid].kind == Node::assertion) continue;
          keep_longer(out.best[i], run);
          run.clear();
          keep_longer(out.best[i], out.best[kid]);
        }
        keep_longer(out.best[i], run);
        if (all_exact) out.exact[i] = std::move(exact);
        break;
      }
      case Node::repeat: {
        const std::size_t kid = node.kids[0];
        if (node.min == 0) break;
        out.best[i] = out.best[kid];
        if (node.min == node.max && out.exact[kid]) {
          std::string copies;
          for (std::uint32_t k = 0; k < node.min; ++k) copies += *out.exact[kid];
          out.exact[i] = std::move(copies);
          out.best[i] = *out.exact[i];
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace

Program compile_program(std::string_view pattern) {
  std::size_t root = 0;
  const std::vector<Node> nodes = parse(pattern, root);
  Program program;
  Compiler compiler(nodes, program.insts, program.sets);
  compiler.compile(root);

  const Literals literals = find_literals(nodes);
  program.literal = literals.exact[root].has_value();
  program.required = program.literal ? *literals.exact[root] : literals.best[root];
  for (const Inst& inst : program.insts) {
    if ((inst.op == Inst::byte && is_line_end(inst.value)) ||
        (inst.op == Inst::set && (program.sets[inst.x].has('\n') || program.sets[inst.x].has('\r')))) {
      program.crosses_lines = true;
    }
  }
  const std::size_t costly = compiler.heaviest_repetition(root);
  program.costly_position = nodes[costly].position;
  program.costly_is_repetition = nodes[costly].kind == Node::repeat;
  program.costly_size = compiler.size_of(costly);
  return program;
}

}  // namespace harness::regex_syntax
