// env: reads of the process environment. We never call setenv/putenv, so reading `environ` while
// other threads run is safe.
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/env.hpp"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  // A name holding '=' or NUL cannot be a variable; getenv would match something else.
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
      vars.emplace_back(text, std::string());
    } else {
      vars.emplace_back(std::string(text, equals), std::string(equals + 1));
    }
  }
  return vars;
}

bool env_names_equal(std::string_view a, std::string_view b) { return a == b; }

}  // namespace platform
