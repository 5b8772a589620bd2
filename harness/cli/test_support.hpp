#pragma once
// Helpers shared by the command-line tests: a fake environment and catching harness panics.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "harness/core/capture.hpp"
#include "harness/core/env_lookup.hpp"
#include "harness/core/panic.hpp"

namespace harness::fixtures {

using EnvMap = std::map<std::string, std::string>;

// An environment holding exactly `vars`; every name looked up is added to `*looked_up` when given.
inline EnvLookup map_env(EnvMap vars, std::set<std::string>* looked_up = nullptr) {
  return [vars = std::move(vars), looked_up](std::string_view name) -> std::optional<std::string> {
    if (looked_up) looked_up->insert(std::string(name));
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The message of the harness panic `body` raises, or nothing when it returns. The panic report is
// captured so it does not clutter the test output.
inline std::optional<std::string> panic_message(const std::function<void()>& body) {
  auto previous = install_capture(std::make_shared<CaptureBuffer>());
  std::optional<std::string> message;
  try {
    body();
  } catch (const Panic& panic) {
    message = panic.message();
  }
  install_capture(std::move(previous));
  return message;
}

}  // namespace harness::fixtures
