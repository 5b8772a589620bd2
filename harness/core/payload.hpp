#pragma once
// What a caught failure carried: a text payload or a value of some other type.

#include <exception>
#include <optional>
#include <string>

#include "harness/core/panic.hpp"

namespace harness {

struct CaughtPayload {
  // The payload when it is text: a Panic's message, a thrown std::string or C string, or the what()
  // of a std::exception.
  std::optional<std::string> text;
  // When it is not text: an identifier of its type (a demangled name where the runtime offers one).
  std::string type_name;
  // A Panic: its report was written when it was raised, at `panic_where`.
  bool is_panic = false;
  PanicLocation panic_where;
};

// Looks inside `error` (not null). Never throws.
CaughtPayload inspect_exception(std::exception_ptr error) noexcept;

// The message a report prints for the payload: its text, or the non-text placeholder.
std::string_view report_message(const CaughtPayload& payload);

}  // namespace harness
