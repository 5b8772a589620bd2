/*
 * Turns an integer status into a test result: zero passes, any other value, negative ones
 * included, fails.
 */
#include "harness/core/descriptor.hpp"

namespace harness {

TestResult termination_result(long long value) {
  if (value == 0) return std::nullopt;
  return "the test returned a termination value with a non-zero status code (" + std::to_string(value) +
         ") which indicates a failure";
}

}  // namespace harness
