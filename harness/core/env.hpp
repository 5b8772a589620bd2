#pragma once
// Environment lookups as the harness sees them: a value that is not valid UTF-8 counts as unset.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Looks up the real process environment, dropping values that are not valid UTF-8.
EnvLookup process_env();

}  // namespace harness
