#pragma once
// Short capability names in the order of the compiled terminfo format's boolean, number and string
// sections, so that a capability read at position i gets the i-th name.

#include <span>
#include <string_view>

namespace harness {

// Boolean capability names ("bw", "am", ...), in file order.
std::span<const std::string_view> boolean_capability_names();

// Numeric capability names ("cols", "it", ..., "colors", ...), in file order.
std::span<const std::string_view> number_capability_names();

// String capability names ("cbt", "bel", ..., "setaf", "setab", ...), in file order.
std::span<const std::string_view> string_capability_names();

}  // namespace harness
