#pragma once
// The help text: the usage line, one row per option of the option table, and the closing text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/cli/option_table.hpp"

namespace harness {

// Column where every help text starts, and the widest row a help text is wrapped into.
inline constexpr std::size_t kHelpColumn = 24;
inline constexpr std::size_t kHelpWidth = 54;

// Cuts `text` (trimmed) into its lines and sets the words of each line greedily into rows of at most
// `width` characters; a longer word stands alone, a line without words gives no row.
std::vector<std::string> wrap_help(std::string_view text, std::size_t width);

// One option's row: names and hint, then the wrapped help from column 25 (on the next line when the
// names reach column 24). No final line break.
std::string option_row(const OptionSpec& spec);

// The whole help text, ending with a line break. `program` is the program name as received, or
// nothing when the argument list was empty.
std::string help_text(std::optional<std::string_view> program);

}  // namespace harness
