#pragma once
// Environment lookups as the harness sees them: the one home of its views of the process environment.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Looks up the real process environment, dropping values that are not valid UTF-8: the view of every
// setting the harness reads as text.
EnvLookup process_env();

// Looks up the real process environment with the values as stored: the view of settings that are
// paths (TERMINFO, USERPROFILE), which need not be UTF-8.
EnvLookup raw_process_env();

}  // namespace harness
