#pragma once
// Turning unexpected error values into test failures that point at the step that met them.

#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.hpp"

namespace harness {

// The fixed opening of every operation failure message.
inline constexpr std::string_view kOperationFailureText = "unexpected error result";

// The message of an operation failure: kOperationFailureText, ": ", the error's debug description.
std::string operation_failure_message(const platform::Error& error);

// Raises an operation failure for `error` at `where`.
[[noreturn]] void operation_failure(const platform::Error& error,
                                    std::source_location where = std::source_location::current());

// Raises an operation failure when `status` holds an error.
inline void expect_ok(const platform::Status& status,
                      std::source_location where = std::source_location::current()) {
  if (status) operation_failure(*status, where);
}

// The value of `result`, or an operation failure raised at `where`.
template <class T>
T expect_ok(platform::Result<T>&& result, std::source_location where = std::source_location::current()) {
  if (!result) operation_failure(result.error(), where);
  return std::move(result.value());
}

}  // namespace harness
