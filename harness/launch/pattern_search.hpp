#pragma once
// Searches of the regex engine from within a case: a search that gives up (runs out of its budget of
// steps) fails the case naming the pattern and why, since neither a match nor its absence is known.
// For the launch layer's own files; not installed.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "harness/core/panic.hpp"
#include "harness/text/regex.hpp"

namespace harness {

// Where `regex` first matches in `text`, or nothing.
inline std::optional<RegexMatch> search_or_fail(const Regex& regex, std::string_view text,
                                                std::source_location where = std::source_location::current()) {
  RegexOutcome outcome = regex.find(text, true);
  if (!outcome.gave_up.empty()) fail("/" + shown_pattern(regex.pattern()) + "/: " + outcome.gave_up, where);
  return outcome.place;
}

// Whether `regex` matches the whole of `text`.
inline bool full_match_or_fail(const Regex& regex, std::string_view text,
                               std::source_location where = std::source_location::current()) {
  const RegexOutcome outcome = regex.full_match(text);
  if (!outcome.gave_up.empty()) fail("/" + shown_pattern(regex.pattern()) + "/: " + outcome.gave_up, where);
  return outcome.matched;
}

}  // namespace harness
