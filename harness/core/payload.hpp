#pragma once
// What a caught failure carried: a text payload or a value of some other type.

#include <cstddef>
#include <exception>
#include <source_location>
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
  // A skip that reached a place where it cannot end a case (a thread of the case's own making, a
  // thread-end action, an unwinding failure): the position of the skip's call, which its report
  // names. The text then names the skip and its reason.
  std::optional<PanicLocation> skip_where;
};

// Looks inside `error` (not null). Never throws.
CaughtPayload inspect_exception(std::exception_ptr error) noexcept;

// Where a report of the payload points when the payload did not report itself: a skip's call, else
// the fallback location.
PanicLocation report_location(const CaughtPayload& payload);

// The message a report prints for the payload: its text, or the non-text placeholder.
std::string_view report_message(const CaughtPayload& payload);

// What an exception that is not a Panic says of itself: "TYPE: what()" for a std::exception (its
// dynamic type, demangled where the runtime offers it), a thrown text as it is, and "an exception of
// type TYPE" for any other value. Never throws.
std::string describe_exception(std::exception_ptr error) noexcept;

// Whether the markers' cases turn an exception that is not a Panic into a failure that names its type,
// its message and the case's position as the compiler names the file (harness.hpp). The entry of
// registered cases (harness::main) turns it on; a program that hands its registry to the static entry
// keeps the panic reports of such exceptions as they are (the message alone, at the case's
// source_path).
void set_explained_exceptions(bool on);
bool explained_exceptions();

// Raises the failure for `error` (not a Panic) caught from the body of the case whose marker is at
// `where`: its panic report, describe_exception's text at the marker's file and line and the column of
// the case's name (`name_offset` past the marker's), then a Panic carrying that text.
[[noreturn]] void raise_explained_exception(std::exception_ptr error, std::source_location where,
                                            std::size_t name_offset);

// Looks inside a caught failure (not null) and writes its panic report at the fallback location (a
// skip's at its call), unless it is a Panic, which reported itself when it was raised. Every place that catches a failure
// of a case or of the harness goes through here, so none is left without a report. Never throws.
CaughtPayload report_caught_failure(std::exception_ptr error) noexcept;

}  // namespace harness
