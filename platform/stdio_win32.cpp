// stdio: unbuffered writes to the standard handles, and the terminal test.
#include "platform/stdio.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

HANDLE handle_of(StdStream stream) {
  return ::GetStdHandle(stream == StdStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

const char* write_context(StdStream stream) { return stream == StdStream::out ? "write stdout" : "write stderr"; }

// The name of a pipe names the terminal emulators of msys and cygwin, which hand their programs a
// pipe instead of a console: "\msys-<hex>-pty<N>-to-master" and the like.
bool is_pty_pipe(HANDLE handle) {
  constexpr std::size_t kMaxNameUnits = MAX_PATH;
  // The name follows a byte length; room for exactly MAX_PATH units, so a longer name fails the query.
  alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + kMaxNameUnits * sizeof(wchar_t)];
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof buffer)) return false;
  const std::size_t units = info->FileNameLength / sizeof(wchar_t);
  if (units > kMaxNameUnits) return false;
  std::wstring_view name(info->FileName, units);
  const std::size_t slash = name.rfind(L'\\');
  if (slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
  const bool known_prefix = name.substr(0, 5) == L"msys-" || name.substr(0, 7) == L"cygwin-";
  return known_prefix && name.find(L"-pty") != std::wstring_view::npos;
}

}  // namespace

Status write_std(StdStream stream, std::string_view bytes) {
  HANDLE handle = handle_of(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return Error::from_os(ERROR_INVALID_HANDLE, write_context(stream));
  }
  while (!bytes.empty()) {
    // Consoles refuse very large single writes on older systems; pieces of 32 KiB always go through.
    const DWORD chunk = bytes.size() > 32768 ? 32768 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return win32::last_error(write_context(stream));
    if (written == 0) return Error::custom(ErrorKind::other, "failed to write whole buffer", write_context(stream));
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

bool is_terminal(StdStream stream) {
  HANDLE handle = handle_of(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return true;
  return ::GetFileType(handle) == FILE_TYPE_PIPE && is_pty_pipe(handle);
}

// Standard handles are not numbered slots: a file we open later never becomes one, so a closed
// stream needs no placeholder.
void guard_closed_std_streams() {}

// There is no broken-pipe signal: WriteFile to a pipe without a reader fails with ERROR_NO_DATA.
void ignore_broken_pipe_signal() {}

}  // namespace platform
