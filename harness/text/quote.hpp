#pragma once
// Quoting text for the lines of a report: two forms, each for its purpose. Failure messages of checks
// escape what is not printable as \xHH and cut long texts; the report of a panic that lacked its
// expected text escapes control characters as \u{hex} and never cuts.

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// How many bytes of a text a message shows before it cuts the rest.
inline constexpr std::size_t kShownBytes = 2048;

// `text` between double quotes: `\` and `"` escaped, line feed, carriage return and tab as \n \r \t,
// other control characters and bytes that are not UTF-8 as \xHH; valid UTF-8 stays as it is. A text
// longer than `limit` bytes is cut at the first character that ends past `limit` and followed by
// "... (N more bytes left out)".
std::string quote_for_message(std::string_view text, std::size_t limit = kShownBytes);

// `text` for a line of a report that shows it bare (a case's name, a skip's reason): control
// characters and bytes that are not UTF-8 escaped as quote_for_message escapes them, so that the text
// cannot end the line, move the cursor or colour the screen; everything else, `\` and `"` included,
// stays as it is. A text without such characters comes back unchanged. Never cut.
std::string escape_controls(std::string_view text);

// `text` as the report of a panic that lacked its expected text shows the message and the expected
// text: between double quotes, with backslash and double quote escaped, line feed, carriage return,
// tab and NUL as \n \r \t \0, and the other control characters (C0, DEL, C1) as \u{hex}. Bytes that
// are not valid UTF-8 pass through unchanged.
std::string quote_for_panic_check(std::string_view text);

}  // namespace harness
