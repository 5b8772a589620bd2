// error: the portable parts of platform errors (kind words, debug text, errors of our own).
#include "platform/error.hpp"

#include <string>

namespace platform {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// kind added without words. The return after it serves a value outside the enumerators. The words
// are string literals, so the pointer stays valid for the whole run.
const char* kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found: return "not found";
    case ErrorKind::permission_denied: return "permission denied";
    case ErrorKind::already_exists: return "already exists";
    case ErrorKind::would_block: return "would block";
    case ErrorKind::broken_pipe: return "broken pipe";
    case ErrorKind::invalid_input: return "invalid input";
    case ErrorKind::invalid_data: return "invalid data";
    case ErrorKind::interrupted: return "interrupted";
    case ErrorKind::out_of_memory: return "out of memory";
    case ErrorKind::storage_full: return "storage full";
    case ErrorKind::unsupported: return "unsupported";
    case ErrorKind::other: return "other error";
  }
  return "other error";
}

std::string Error::debug() const {
  std::string text;
  if (!context.empty()) {
    text += context;
    text += ": ";
  }
  text += message;
  text += " (";
  // Code 0 marks an error that is not from the OS; only the kind then stands in the parentheses,
  // as in "odd (other error)".
  if (code != 0) {
    text += "os error ";
    text += std::to_string(code);
    text += ", ";
  }
  text += kind_name(kind);
  text += ')';
  return text;
}

// `code` keeps its default 0, which is what makes debug() leave out the number.
Error Error::custom(ErrorKind kind, std::string message, std::string context) {
  Error error;
  error.kind = kind;
  error.message = std::move(message);
  error.context = std::move(context);
  return error;
}

}  // namespace platform
