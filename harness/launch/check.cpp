#include "harness/launch/check.hpp"

#include <charconv>

#include "harness/core/panic.hpp"
#include "harness/core/show.hpp"
#include "harness/launch/message.hpp"
#include "harness/text/decimal.hpp"

namespace harness {
namespace {

constexpr std::size_t kAroundMatch = 40;

// The outputs a message of `stream` shows after its details: the other one, and the checked one
// itself when `show_checked`.
ShownStreams shown_with(Stream stream, bool show_checked) {
  return {stream == Stream::stderr_ || show_checked, stream == Stream::stdout_ || show_checked};
}

std::string output_failure_message(std::string_view what, const LaunchOutput& output, Stream stream,
                                   std::string_view details, bool show_checked) {
  return failure_message(what, output, details, shown_with(stream, show_checked));
}

// The place [begin, end) in `text`: its byte offset and line, and the line-sized neighbourhood quoted.
std::string describe_place(std::string_view text, std::size_t begin, std::size_t end) {
  std::size_t line = 1;
  for (std::size_t k = 0; k < begin; ++k) line += text[k] == '\n';
  const std::size_t from = begin > kAroundMatch ? begin - kAroundMatch : 0;
  const std::size_t to = std::min(text.size(), end + kAroundMatch);
  return "  at byte " + decimal(begin) + " (line " + decimal(line) + "): " +
         (from > 0 ? "..." : "") + quote_for_message(text.substr(from, to - from)) + (to < text.size() ? "..." : "");
}

// The bytes of `text` around `at`, quoted, widened to whole characters so that no character shows
// as stray \x escapes, with "..." where text was left out on either side.
std::string neighbourhood(std::string_view text, std::size_t at) {
  const auto continuation = [&](std::size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
  std::size_t from = at > kAroundMatch ? at - kAroundMatch : 0;
  while (from > 0 && continuation(from)) --from;
  std::size_t to = std::min(text.size(), at + kAroundMatch);
  while (to < text.size() && continuation(to)) ++to;
  return (from > 0 ? "..." : "") + quote_for_message(text.substr(from, to - from)) + (to < text.size() ? "..." : "");
}

// Where two unequal texts first differ: the byte offset, the line and the column (in characters,
// both from 1), and each text around that place. Long texts are cut in the message, so without this
// two that differ only far in would show the same cut prefix twice.
std::string describe_first_difference(std::string_view expected, std::string_view actual) {
  const std::size_t common = std::min(expected.size(), actual.size());
  std::size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < at; ++k) {
    if (expected[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  std::size_t column = 1;
  for (std::size_t k = line_start; k < at; ++k) column += (static_cast<unsigned char>(expected[k]) & 0xC0) != 0x80;
  return "  first difference at byte " + decimal(at) + " (line " + decimal(line) + ", column " +
         decimal(column) + "):\n    expected: " + neighbourhood(expected, at) +
         "\n    actual:   " + neighbourhood(actual, at);
}

// Compiles `pattern` or fails the check naming the pattern and the place it breaks.
Regex compile_or_fail(std::string_view pattern, std::source_location where) {
  RegexError error;
  auto regex = Regex::compile(pattern, error);
  if (!regex) fail(regex_error_message(pattern, error), where);
  return std::move(*regex);
}

void check_eq(const LaunchOutput& output, Stream stream, std::string_view expected, std::source_location where) {
  const std::string& actual = stream_bytes(output, stream);
  if (actual == expected) return;
  std::string details = "  expected: " + quote_for_message(expected) + "\n  actual:   " + quote_for_message(actual);
  // Past this size the texts (and their diff's lines) are cut: say where they part.
  if (expected.size() > kShownBytes || actual.size() > kShownBytes) {
    details += "\n" + describe_first_difference(expected, actual);
  }
  if (has_several_lines(expected) || has_several_lines(actual)) {
    details += "\n  diff (- expected, + actual):\n" + indented(line_diff(expected, actual), "    ");
  }
  fail(output_failure_message(std::string(stream_title(stream)) + " is not the expected text", output, stream,
                              details, false),
       where);
}

void check_not_contains(const LaunchOutput& output, Stream stream, std::string_view text,
                        std::source_location where) {
  const std::string& actual = stream_bytes(output, stream);
  const std::size_t at = actual.find(text);
  if (at == std::string::npos) return;
  fail(output_failure_message(std::string(stream_title(stream)) + " holds " + quote_for_message(text) +
                                  ", which it should not",
                              output, stream, describe_place(actual, at, at + text.size()), true),
       where);
}

void check_matches(const LaunchOutput& output, Stream stream, std::string_view pattern, bool wanted,
                   std::source_location where) {
  const Regex regex = compile_or_fail(pattern, where);
  const std::string& actual = stream_bytes(output, stream);
  const RegexOutcome found = regex.find(actual, !wanted);
  const std::string shown = "/" + shown_pattern(pattern) + "/";
  if (!found.gave_up.empty() && !found.matched) {
    fail(output_failure_message("could not tell whether " + shown + " matches " + std::string(stream_title(stream)),
                                output, stream, "  " + found.gave_up, true),
         where);
  }
  if (found.matched == wanted) return;
  if (wanted) {
    fail(output_failure_message("no match for " + shown + " on " + std::string(stream_title(stream)), output, stream,
                                {}, true),
         where);
  }
  const std::string place = found.place ? describe_place(actual, found.place->begin, found.place->end)
                                        : "  (the place of the match was not found: " + found.gave_up + ")";
  fail(output_failure_message(std::string(stream_title(stream)) + " matches " + shown + ", which it should not",
                              output, stream, place, true),
       where);
}

}  // namespace

void expect_stdout_eq(const LaunchOutput& output, std::string_view expected, std::source_location where) {
  check_eq(output, Stream::stdout_, expected, where);
}
void expect_stderr_eq(const LaunchOutput& output, std::string_view expected, std::source_location where) {
  check_eq(output, Stream::stderr_, expected, where);
}
void expect_stdout_not_contains(const LaunchOutput& output, std::string_view text, std::source_location where) {
  check_not_contains(output, Stream::stdout_, text, where);
}
void expect_stderr_not_contains(const LaunchOutput& output, std::string_view text, std::source_location where) {
  check_not_contains(output, Stream::stderr_, text, where);
}
void expect_stdout_matches(const LaunchOutput& output, std::string_view pattern, std::source_location where) {
  check_matches(output, Stream::stdout_, pattern, true, where);
}
void expect_stderr_matches(const LaunchOutput& output, std::string_view pattern, std::source_location where) {
  check_matches(output, Stream::stderr_, pattern, true, where);
}
void expect_stdout_not_matches(const LaunchOutput& output, std::string_view pattern, std::source_location where) {
  check_matches(output, Stream::stdout_, pattern, false, where);
}
void expect_stderr_not_matches(const LaunchOutput& output, std::string_view pattern, std::source_location where) {
  check_matches(output, Stream::stderr_, pattern, false, where);
}

}  // namespace harness
