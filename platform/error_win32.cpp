// error: GetLastError codes turned into kinds and system texts.
#include "platform/win32.hpp"

namespace platform {
namespace {

// Several codes share one kind, so callers can branch without knowing Windows numbers; the exact
// code is still kept in Error::code.
ErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ErrorKind::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return ErrorKind::permission_denied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return ErrorKind::already_exists;
    // Writing to a pipe whose other end is closing gives ERROR_NO_DATA, so it counts as a broken
    // pipe too.
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE: return ErrorKind::broken_pipe;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ErrorKind::invalid_input;
    case ERROR_INVALID_DATA: return ErrorKind::invalid_data;
    case ERROR_OPERATION_ABORTED: return ErrorKind::interrupted;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ErrorKind::out_of_memory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::storage_full;
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SUPPORTED: return ErrorKind::unsupported;
    // Winsock codes share the number space of GetLastError codes, so one switch serves both.
    case WSAEWOULDBLOCK: return ErrorKind::would_block;
    default: return ErrorKind::other;
  }
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to memory it allocates, hence the cast of
  // `&buffer`. IGNORE_INSERTS is needed because no arguments are passed for placeholders such as
  // %1 in the text.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  // The text is copied into `text` before LocalFree releases the buffer. On failure the buffer
  // stays null and `text` empty, which leads to the fallback below.
  if (length != 0 && buffer != nullptr) text = win32::narrow(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  // The system's texts end with ".\r\n"; a report line must not.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) return "Unknown error " + std::to_string(code);
  return text;
}

}  // namespace

// The cast to DWORD keeps the bits, so a code of -1 is looked up as 4294967295, while `code`
// itself stays -1.
Error Error::from_os(int code, std::string context) {
  Error error;
  error.code = code;
  error.kind = kind_of(static_cast<DWORD>(code));
  error.message = system_message(static_cast<DWORD>(code));
  error.context = std::move(context);
  return error;
}

}  // namespace platform
