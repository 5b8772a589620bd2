// Fuzz target: the regular-expression engine, against std::regex (ECMAScript, multiline) as an
// independent oracle. The input is a pattern and a text separated by a NUL. Where both engines take
// the pattern, they must agree on where the first match begins and ends (or that there is none) and on
// whether the pattern matches all of the text. Inputs stay small and ASCII, and the forms on which the
// two differ by design are left out: \A and \z (ours only), and large counted repetitions (std::regex
// spells them out without a bound). Where a repeated group can match empty, the two may end the same
// match at different places (ECMAScript rejects an empty iteration, ours leaves it unspecified), so
// after a group that is repeated only the beginning is compared: both find the leftmost place where
// some match begins. A refused pattern must never crash, and neither may a search; the DFA and the VM
// must agree on whether a text matches.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "fuzz/input.hpp"
#include "harness/text/regex.hpp"

namespace {

constexpr std::size_t kMaxPattern = 16;
constexpr std::size_t kMaxText = 16;

bool comparable(std::string_view pattern, std::string_view text) {
  if (pattern.size() > kMaxPattern || text.size() > kMaxText) return false;
  for (char c : pattern) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  if (pattern.find("\\A") != std::string_view::npos || pattern.find("\\z") != std::string_view::npos) return false;
  // Counts of more than one digit.
  for (std::size_t i = 0; i + 2 < pattern.size(); ++i) {
    if (pattern[i] == '{' && std::isdigit(static_cast<unsigned char>(pattern[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(pattern[i + 2]))) {
      return false;
    }
  }
  return true;
}

// Whether a quantifier follows a `)`: only a group can be a repeated part that matches empty (a
// character, a class or an escape always takes one; a bare assertion cannot be repeated).
bool repeats_a_group(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    const char next = pattern[i + 1];
    if (pattern[i] == ')' && (next == '*' || next == '+' || next == '?' || next == '{')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::as_text(data, size);
  const std::size_t nul = in.find('\0');
  const std::string_view pattern = in.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);

  harness::RegexError error;
  const auto ours = harness::Regex::compile(pattern, error);
  if (!ours) {
    if (error.position > pattern.size() || error.reason.empty()) std::abort();
    return 0;
  }
  // The DFA's yes or no (without the place) and the VM's place must agree; a search of inputs this
  // small never gives up.
  const harness::RegexOutcome placed = ours->find(text, true);
  const harness::RegexOutcome decided = ours->find(text, false);
  if (!placed.gave_up.empty() || !decided.gave_up.empty()) std::abort();
  const auto found = placed.place;
  if (placed.matched != found.has_value() || decided.matched != found.has_value()) std::abort();
  if (found && (found->begin > found->end || found->end > text.size())) std::abort();
  const harness::RegexOutcome full = ours->full_match(text);
  if (!full.gave_up.empty()) std::abort();
  const bool whole = full.matched;
  if (whole && !found) std::abort();
  if (!comparable(pattern, text)) return 0;

  std::regex oracle;
  try {
    oracle = std::regex(std::string(pattern), std::regex::ECMAScript | std::regex::multiline);
  } catch (const std::regex_error&) {
    return 0;
  }
  const std::string subject(text);
  std::smatch first;
  if (found.has_value() != std::regex_search(subject, first, oracle)) std::abort();
  if (found) {
    const auto begin = static_cast<std::size_t>(first.position(0));
    const auto end = begin + static_cast<std::size_t>(first.length(0));
    if (found->begin != begin) std::abort();
    if (!repeats_a_group(pattern) && found->end != end) std::abort();
  }
  if (whole != std::regex_match(subject, oracle)) std::abort();
  return 0;
}
