#pragma once
// Texts as failure messages show them: quoted so that trailing spaces and line ends can be seen, cut
// when they are long (with a note of how much was left out), and two texts side by side as a diff of
// their lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// How many bytes of a text a message shows before it cuts the rest.
inline constexpr std::size_t kShownBytes = 2048;
// How many lines a diff shows before it cuts the rest.
inline constexpr std::size_t kShownDiffLines = 60;

// `text` between double quotes: `\` and `"` escaped, line feed, carriage return and tab as \n \r \t,
// other control characters and bytes that are not UTF-8 as \xHH; valid UTF-8 stays as it is. A text
// longer than `limit` bytes is cut at the first character that ends past `limit` and followed by
// "... (N more bytes left out)".
std::string quote_text(std::string_view text, std::size_t limit = kShownBytes);

// `text` for a line of a report that shows it bare (a case's name, a skip's reason): control
// characters and bytes that are not UTF-8 escaped as quote_text escapes them, so that the text
// cannot end the line, move the cursor or colour the screen; everything else, `\` and `"` included,
// stays as it is. A text without such characters comes back unchanged. Never cut.
std::string escape_controls(std::string_view text);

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
