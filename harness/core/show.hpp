#pragma once
// Texts as failure messages show them: quoted (harness/text/quote.hpp), and two texts side by side as
// a diff of their lines.

#include <cstddef>
#include <string>
#include <string_view>

#include "harness/text/quote.hpp"

namespace harness {

// How many lines a diff shows before it cuts the rest.
inline constexpr std::size_t kShownDiffLines = 60;

// The lines of `expected` and `actual` compared, one line of the diff per line of text: "  " before
// a line both hold, "- " before one only `expected` holds, "+ " before one only `actual` holds, each
// text line quoted with its line end (so a missing last line feed shows). Equal lines more than two
// lines away from every change are shortened, a run at a time, to "  ... N equal lines". After
// `max_lines` diff lines the rest is cut with a note. Every diff line ends with a line feed; equal
// texts give an empty diff. Texts too long to compare line by line (more than a million pairs of
// changed lines) show as all of `expected` removed and all of `actual` added.
std::string line_diff(std::string_view expected, std::string_view actual,
                      std::size_t max_lines = kShownDiffLines);

// Whether `text` holds a line feed before its last byte.
bool has_several_lines(std::string_view text);

// Each line of `lines` (line-feed terminated) with `prefix` before it, joined by line feeds, without
// a line feed at the end.
std::string indented(std::string_view lines, std::string_view prefix);

}  // namespace harness
