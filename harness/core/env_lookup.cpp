/*
 * Builds lookups that ask the platform at each call, one dropping values that are not UTF-8, the
 * other passing them on.
 */
#include "harness/core/env_lookup.hpp"

#include "harness/text/utf8.hpp"
#include "platform/env.hpp"

namespace harness {

EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    auto value = platform::get_env(name);
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
  };
}

EnvLookup raw_process_env() {
  return [](std::string_view name) { return platform::get_env(name); };
}

}  // namespace harness
