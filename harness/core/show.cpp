/*
 * Builds the line diff and the indented text used in failure messages. line_diff splits both texts
 * into views, sets the common head and tail aside, and lets diff_middle align what is left. The
 * resulting script of marked lines is then printed in a second pass that shortens distant equal
 * runs and stops at the line limit. The views point into the caller's texts, so nothing is copied
 * until the output is written.
 */
#include "harness/core/show.hpp"

#include <algorithm>
#include <vector>

#include "harness/text/utf8.hpp"
#include "harness/text/decimal.hpp"

namespace harness {
namespace {

// The text's lines, each with its line feed (the last may have none).
std::vector<std::string_view> split_lines(std::string_view text) {
  // "a\nb" gives "a\n" and "b", and an empty text gives no lines. Keeping the line feed in the
  // view makes "b\n" and "b" compare as different.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

struct DiffLine {
  char mark;  // ' ', '-' or '+'
  std::string_view text;
};

constexpr std::size_t kMaxDiffCells = 1'000'000;
constexpr std::size_t kContext = 2;

// The edit script of the changed middle by longest common subsequence (a table of suffix lengths,
// filled bottom-up), or everything removed then added when the table would be too large.
void diff_middle(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                 std::vector<DiffLine>& out) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // The product bounds memory and time: 1000 by 1000 changed lines are still aligned, 1001 by 1000
  // are not. With one side empty there is nothing to align, and the same two loops give the right
  // script.
  if (n == 0 || m == 0 || n * m > kMaxDiffCells) {
    for (auto line : a) out.push_back({'-', line});
    for (auto line : b) out.push_back({'+', line});
    return;
  }
  // The extra row and column stay zero and stand for an exhausted side, so i + 1 and j + 1 are
  // valid indexes at the last lines.
  std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      // Each cell holds the longest common subsequence of a from i and b from j. It reads only
      // cells below or to the right, which is why both loops run backwards.
      at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n && j < m) {
    if (a[i] == b[j]) {
      out.push_back({' ', a[i]});
      ++i;
      ++j;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      // A tie also lands here, so a replaced line shows its removal before its addition.
      out.push_back({'-', a[i++]});
    } else {
      out.push_back({'+', b[j++]});
    }
  }
  for (; i < n; ++i) out.push_back({'-', a[i]});
  for (; j < m; ++j) out.push_back({'+', b[j]});
}

}  // namespace


std::string line_diff(std::string_view expected, std::string_view actual, std::size_t max_lines) {
  if (expected == actual) return {};
  const auto a = split_lines(expected);
  const auto b = split_lines(actual);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Subtracting the prefix stops a line from being counted at both ends. For "a\na\n" against
  // "a\n" the prefix is 1, so the suffix must stay 0; otherwise the middle range of the shorter
  // text would end before it begins.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }

  std::vector<DiffLine> script;
  for (std::size_t k = 0; k < prefix; ++k) script.push_back({' ', a[k]});
  diff_middle(std::vector<std::string_view>(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                                            a.end() - static_cast<std::ptrdiff_t>(suffix)),
              std::vector<std::string_view>(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                                            b.end() - static_cast<std::ptrdiff_t>(suffix)),
              script);
  for (std::size_t k = a.size() - suffix; k < a.size(); ++k) script.push_back({' ', a[k]});

  // Equal lines more than kContext away from every change are shortened to one note per run.
  std::vector<bool> keep(script.size(), false);
  for (std::size_t k = 0; k < script.size(); ++k) {
    if (script[k].mark == ' ') continue;
    // The test keeps the unsigned subtraction from wrapping for changes in the first two lines.
    const std::size_t from = k >= kContext ? k - kContext : 0;
    const std::size_t to = std::min(script.size(), k + kContext + 1);
    for (std::size_t c = from; c < to; ++c) keep[c] = true;
  }

  std::string out;
  std::size_t shown = 0;
  std::size_t k = 0;
  while (k < script.size()) {
    // The limit counts printed entries, a shortened run being one, and the closing note comes on
    // top of it. The note counts script lines, so equal lines inside a run count singly there.
    if (shown == max_lines) {
      std::size_t changes = 0;
      for (std::size_t rest = k; rest < script.size(); ++rest) changes += script[rest].mark != ' ';
      out += "  ... (" + decimal(script.size() - k) + " more diff lines left out, " +
             decimal(changes) + " of them changed)\n";
      break;
    }
    std::size_t run = 0;
    while (k + run < script.size() && !keep[k + run]) ++run;
    // A lone distant line is printed itself, since a note would take just as much room.
    if (run > 1) {
      out += "  ... " + decimal(run) + " equal lines\n";
      k += run;
    } else {
      out += script[k].mark;
      out += ' ';
      out += quote_for_message(script[k].text);
      out += '\n';
      ++k;
    }
    ++shown;
  }
  return out;
}

bool has_several_lines(std::string_view text) {
  const std::size_t feed = text.find('\n');
  // For "a\n" the feed is at 1 and the size is 2, so a single terminated line does not count as
  // several.
  return feed != std::string_view::npos && feed + 1 < text.size();
}

std::string indented(std::string_view lines, std::string_view prefix) {
  std::string out;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t feed = lines.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? lines.size() : feed;
    if (!out.empty()) out += '\n';
    out += prefix;
    out.append(lines.substr(start, end - start));
    // Without a final line feed this steps past the size, which ends the loop.
    start = end + 1;
  }
  return out;
}

}  // namespace harness
