#pragma once
// JSON string escaping for the alarm file and for quoting user text in diagnostics.

#include <string>
#include <string_view>

namespace tav {

// `text` as the inside of a JSON string: '"' and '\' are escaped, control characters below 0x20
// become \b, \f, \n, \r, \t or \u00XX; every other byte is kept as it is.
std::string json_escape(std::string_view text);

// `text` escaped and wrapped in double quotes, for echoing user input in a diagnostic.
std::string json_quoted(std::string_view text);

}  // namespace tav
