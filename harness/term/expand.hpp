#pragma once
// Expansion of terminfo parameterized strings (the %-escapes of setaf, cup, sgr and the like).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.hpp"

namespace harness {

// A parameter or stack value of an expansion: a number or a string.
using TermValue = std::variant<std::int32_t, std::string>;

// The variables of %P and %g. The static set (A-Z) lives as long as this object; the dynamic set
// (a-z) starts at 0 in every expansion.
struct TermVariables {
  std::array<TermValue, 26> static_vars{};
  std::array<TermValue, 26> dynamic_vars{};
};

// Expands `capability` with `params` (%p1 to %p9; missing ones are 0, extra ones are ignored).
// Numbers are 32-bit and wrap on overflow. Fails with an invalid-data error whose message says what
// went wrong: an unknown or unfinished escape, a pop from an empty stack, a number where a string is
// needed or the reverse, a division by zero, or a malformed constant or format.
platform::Result<std::string> expand_capability(std::string_view capability, std::span<const TermValue> params,
                                                TermVariables& vars);

}  // namespace harness
