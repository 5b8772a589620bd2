#pragma once
// Error values of the platform layer: what failed, the OS code, a portable kind and the system's text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// Portable classification of an OS error code.
enum class ErrorKind {
  not_found,
  permission_denied,
  already_exists,
  would_block,
  broken_pipe,
  invalid_input,
  invalid_data,
  interrupted,
  out_of_memory,
  storage_full,
  unsupported,
  other,
};

// Lower-case words for a kind, e.g. "already exists".
const char* kind_name(ErrorKind kind);

struct Error {
  int code = 0;                    // OS error code (errno / GetLastError); 0 when not from the OS
  ErrorKind kind = ErrorKind::other;
  std::string message;             // the system's text for `code`, or our own text
  std::string context;             // the failing call and/or the path it worked on; may be empty

  // One-line description for reports, carrying context, message, code and kind, e.g.
  // `mkdir "/tmp/x": File exists (os error 17, already exists)`.
  std::string debug() const;

  // Builds an error from an OS code: kind and message come from the platform.
  static Error from_os(int code, std::string context);
  // Builds an error that did not come from the OS.
  static Error custom(ErrorKind kind, std::string message, std::string context = {});
};

// Absent on success. Like Result, it must not be dropped unread: an error ignored on purpose is
// discarded with (void).
class [[nodiscard]] Status : public std::optional<Error> {
 public:
  using std::optional<Error>::optional;
  Status() = default;
  Status(std::optional<Error> status) : std::optional<Error>(std::move(status)) {}
};

// A value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace platform
