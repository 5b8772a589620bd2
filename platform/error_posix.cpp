// error: errno codes turned into kinds and system texts.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.hpp"

namespace platform {
namespace {

ErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::not_found;
    case EPERM:
    case EACCES: return ErrorKind::permission_denied;
    case EEXIST: return ErrorKind::already_exists;
    case EAGAIN: return ErrorKind::would_block;  // EWOULDBLOCK has the same value on Linux
    case EPIPE: return ErrorKind::broken_pipe;
    case EINVAL: return ErrorKind::invalid_input;
    case EILSEQ: return ErrorKind::invalid_data;
    case EINTR: return ErrorKind::interrupted;
    case ENOMEM: return ErrorKind::out_of_memory;
    case ENOSPC:
    case EDQUOT: return ErrorKind::storage_full;
    case ENOSYS:
    case EOPNOTSUPP: return ErrorKind::unsupported;
    default: return ErrorKind::other;
  }
}

// strerror_r comes in two flavours: the GNU one returns the text (which may or may not live in
// `buffer`), the XSI one fills `buffer` and returns a status. Overloading picks whichever we got.
[[maybe_unused]] const char* strerror_text(const char* result, const char*) { return result; }
[[maybe_unused]] const char* strerror_text(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}

std::string system_message(int code) {
  char buffer[256] = {};
  const char* text = strerror_text(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(code);
  return text;
}

}  // namespace

Error Error::from_os(int code, std::string context) {
  Error error;
  error.code = code;
  error.kind = kind_of(code);
  error.message = system_message(code);
  error.context = std::move(context);
  return error;
}

}  // namespace platform
