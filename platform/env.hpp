#pragma once
// The process environment: lookups and a snapshot. Nothing here changes the process's own environment.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The raw value of `name`, or nothing when unset. Bytes are returned as stored (UTF-8 on Windows).
std::optional<std::string> get_env(std::string_view name);

// Every variable as (name, value), in the order the OS keeps them.
std::vector<std::pair<std::string, std::string>> environment();

// Whether two variable names denote the same variable: case-insensitive on Windows, as the system
// compares them (every letter with a case, not only ASCII ones),
// exact on POSIX.
bool env_names_equal(std::string_view a, std::string_view b);

}  // namespace platform
