#pragma once
// Helpers shared by the tests of checks: what a check failed with.

#include <functional>
#include <string>

#include "harness/core/panic.hpp"

namespace harness::fixtures {

// The message of the panic `check` raises, or "(passed)" when it returns.
inline std::string failure_of(const std::function<void()>& check) {
  try {
    check();
  } catch (const Panic& panic) {
    return panic.message();
  }
  return "(passed)";
}

}  // namespace harness::fixtures
