/*
 * Builds the text of an operation failure from an error's debug description and raises it at the
 * caller's source location.
 */
#include "harness/launch/expect.hpp"

#include "harness/core/panic.hpp"

namespace harness {

std::string operation_failure_message(const platform::Error& error) {
  return std::string(kOperationFailureText) + ": " + error.debug();
}

void operation_failure(const platform::Error& error, std::source_location where) {
  fail(operation_failure_message(error), where);
}

}  // namespace harness
