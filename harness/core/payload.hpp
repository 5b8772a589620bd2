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

// Looks inside a caught failure (not null) and writes its panic report at the fallback location,
// unless it is a Panic, which reported itself when it was raised. Every place that catches a failure
// of a case or of the harness goes through here, so none is left without a report. Never throws.
CaughtPayload report_caught_failure(std::exception_ptr error) noexcept;

}  // namespace harness
