#include "harness/text/regex.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "harness/text/quote.hpp"
#include "harness/text/regex_program.hpp"

namespace harness {
namespace {

using regex_syntax::LazyDfa;
using regex_syntax::Program;

// Finds a needle by its rarest byte (as ordinary text goes): memchr jumps to each place that byte is,
// and only there is the whole needle compared.
class NeedleFinder {
 public:
  explicit NeedleFinder(std::string_view needle) : needle_(needle) {
    for (std::size_t k = 0; k < needle.size(); ++k) {
      if (commonness(needle[k]) < commonness(needle[rare_])) rare_ = k;
    }
  }

  // Where the needle first occurs in `text` at or after `from`, or npos.
  std::size_t find(std::string_view text, std::size_t from) const {
    if (needle_.empty()) return from <= text.size() ? from : std::string_view::npos;
    const char rare = needle_[rare_];
    for (std::size_t at = from + rare_; at < text.size();) {
      const void* hit = std::memchr(text.data() + at, rare, text.size() - at);
      if (hit == nullptr) break;
      const auto found = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      const std::size_t start = found - rare_;
      if (text.size() - start >= needle_.size() && text.compare(start, needle_.size(), needle_) == 0) return start;
      at = found + 1;
    }
    return std::string_view::npos;
  }

 private:
  // A rough rank of how often a byte occurs in program output: spaces and lower-case letters most.
  static int commonness(char c) {
    if (c == ' ' || c == 'e' || c == 't' || c == 'a' || c == 'o' || c == 'i' || c == 'n') return 4;
    if (c >= 'a' && c <= 'z') return 3;
    if (c >= '0' && c <= '9') return 2;
    if (c == '\n' || c == '.' || c == ',' || c == ':' || c == '-' || c == '/') return 2;
    if (c >= 'A' && c <= 'Z') return 1;
    return 0;
  }

  std::string_view needle_;
  std::size_t rare_ = 0;
};

bool line_end_byte(char c) { return c == '\n' || c == '\r'; }

// The line around `at`: from just after the line end before it to the line end at or after it.
void line_around(std::string_view text, std::size_t at, std::size_t& from, std::size_t& to) {
  from = at;
  while (from > 0 && !line_end_byte(text[from - 1])) --from;
  to = at;
  while (to < text.size() && !line_end_byte(text[to])) ++to;
}

std::string gave_up_message(const Program& program) {
  std::string what = program.costly_is_repetition
                         ? "the repetition at byte " + std::to_string(program.costly_position) + " spells out " +
                               std::to_string(program.costly_size) + " of the pattern's " +
                               std::to_string(program.insts.size()) + " instructions"
                         : "the pattern is " + std::to_string(program.insts.size()) + " instructions";
  return "the search gave up after " + std::to_string(regex_syntax::kStepBudget) + " steps: " + what +
         ", and each byte of the text may step through all of them; a smaller count, or a literal every "
         "match must hold, makes it cheaper";
}

// The place of a match known to lie in [from, to]: the VM over that window.
void locate(const Program& program, std::string_view text, std::size_t from, std::size_t to, RegexOutcome& outcome,
            std::uint64_t& budget) {
  const regex_syntax::VmResult found = regex_syntax::run_vm(program, text, from, to, false, budget);
  if (found.gave_up) {
    outcome.gave_up = gave_up_message(program);
    return;
  }
  outcome.place = found.match;
}

// The whole search over [from, to]: the DFA, then the VM where the DFA found a match or gave up.
// `line` says the window is one line of a pattern whose matches stay inside lines.
bool search_window(const Program& program, LazyDfa& dfa, std::string_view text, std::size_t from, std::size_t to,
                   bool want_place, RegexOutcome& outcome, std::uint64_t& budget) {
  std::size_t end = 0;
  const LazyDfa::Verdict verdict = dfa.search(text, from, to, end, budget);
  if (verdict == LazyDfa::Verdict::no_match) return false;
  if (verdict == LazyDfa::Verdict::gave_up) {
    // The cache thrashed: the VM decides, from the window's start, with what is left of the budget.
    const regex_syntax::VmResult found = regex_syntax::run_vm(program, text, from, to, false, budget);
    if (found.gave_up) {
      outcome.gave_up = gave_up_message(program);
      return true;
    }
    outcome.matched = found.match.has_value();
    if (want_place) outcome.place = found.match;
    return outcome.matched;
  }
  outcome.matched = true;
  if (!want_place) return true;
  // The earliest end of a match is inside the leftmost one; when matches stay inside lines, that
  // match lies in the line of that end.
  std::size_t line_from = from;
  std::size_t line_to = to;
  if (!program.crosses_lines) line_around(text.substr(0, to), end, line_from, line_to);
  line_from = std::max(line_from, from);
  locate(program, text, line_from, line_to, outcome, budget);
  return true;
}

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, RegexError& error) {
  Regex regex;
  regex.pattern_ = std::string(pattern);
  try {
    regex.program_ = std::make_shared<const Program>(regex_syntax::compile_program(pattern));
  } catch (const regex_syntax::Refusal& refusal) {
    error = RegexError{refusal.position, refusal.reason};
    return std::nullopt;
  }
  return regex;
}

RegexOutcome Regex::find(std::string_view text, bool want_place) const {
  const Program& program = *program_;
  RegexOutcome outcome;
  std::uint64_t budget = regex_syntax::kStepBudget;
  const NeedleFinder required(program.required);
  const std::size_t first = required.find(text, 0);
  if (first == std::string_view::npos) return outcome;
  if (program.literal) {
    outcome.matched = true;
    if (want_place) outcome.place = RegexMatch{first, first + program.required.size()};
    return outcome;
  }
  LazyDfa dfa(program);
  if (program.crosses_lines || program.required.empty()) {
    search_window(program, dfa, text, 0, text.size(), want_place, outcome, budget);
    return outcome;
  }
  // Every match lies inside one line and holds the required bytes: only the lines that hold them are
  // searched, in order, so the first that matches holds the leftmost match. Lines that hold them close
  // together are searched as one window, which gives the same answer (no thread of the DFA lives
  // across a line end) without restarting it at every line.
  constexpr std::size_t kJoinGap = 4096;
  for (std::size_t at = first; at != std::string_view::npos;) {
    std::size_t from = 0;
    std::size_t to = 0;
    line_around(text, at, from, to);
    while (to < text.size()) {
      const std::size_t more = required.find(text, to + 1);
      if (more == std::string_view::npos || more - to > kJoinGap) {
        at = more;
        break;
      }
      std::size_t ignored = 0;
      line_around(text, more, ignored, to);
    }
    if (to >= text.size()) at = std::string_view::npos;
    if (search_window(program, dfa, text, from, to, want_place, outcome, budget)) return outcome;
    if (!outcome.gave_up.empty()) return outcome;
  }
  return outcome;
}

RegexOutcome Regex::full_match(std::string_view text) const {
  std::uint64_t budget = regex_syntax::kStepBudget;
  const regex_syntax::VmResult found = regex_syntax::run_vm(*program_, text, 0, text.size(), true, budget);
  RegexOutcome outcome;
  if (found.gave_up) {
    outcome.gave_up = gave_up_message(*program_);
    return outcome;
  }
  outcome.matched = found.match.has_value();
  outcome.place = found.match;
  return outcome;
}

std::string shown_pattern(std::string_view pattern) {
  if (pattern.size() <= kShownBytes) return std::string(pattern);
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(pattern[cut]) & 0xC0) == 0x80) --cut;
  return std::string(pattern.substr(0, cut)) + "... (" + std::to_string(pattern.size() - cut) +
         " more bytes left out)";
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
  const std::size_t column = skipped.size() + quote_for_message(shown.substr(0, at - from), pattern.size()).size() - 1;
  return "bad regular expression at byte " + std::to_string(error.position) + ": " + error.reason + "\n  " +
         skipped + quote_for_message(shown) + "\n  " + std::string(column, ' ') + "^";
}

}  // namespace harness
