/*
 * Joins a fixed text and the error's debug form with a colon, then fails at the given location.
 */
#include "tests/failure.hpp"

#include "harness/core/panic.hpp"

namespace suite {

std::string operation_failure_message(const platform::Error& error) {
  return std::string(kOperationFailureText) + ": " + error.debug();
}

void operation_failure(const platform::Error& error, std::source_location where) {
  harness::fail(operation_failure_message(error), where);
}

}  // namespace suite
