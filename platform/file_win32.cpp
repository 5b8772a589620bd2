// file: a file handle opened for writing.
#include <utility>

#include "platform/file.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

// The header stores the handle as an integer and so needs no Windows types; -1 turns into
// INVALID_HANDLE_VALUE here.
HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// All three share flags are given, so others may read, write, rename or delete the file while it
// is open.
Result<HANDLE> open_handle(const std::string& path, DWORD disposition, DWORD flags) {
  HANDLE handle = ::CreateFileW(win32::wide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition, flags,
                                nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null.
  if (handle == INVALID_HANDLE_VALUE) return win32::last_error("CreateFileW \"" + path + "\"");
  return handle;
}

}  // namespace

Result<File> File::create(const std::string& path) {
  auto handle = open_handle(path, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (!handle) return handle.error();
  File file;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle.value());
  return file;
}

// CREATE_NEW fails when anything is there; the reparse-point flag keeps a link from being followed.
Result<File> File::create_new(const std::string& path) {
  auto handle = open_handle(path, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!handle) return handle.error();
  File file;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle.value());
  return file;
}

Result<File> File::open_existing(const std::string& path) {
  // OPEN_EXISTING neither creates nor empties: writing starts at the first byte, and old content
  // beyond the new bytes remains.
  auto handle = open_handle(path, OPEN_EXISTING, 0);
  if (!handle) return handle.error();
  File file;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle.value());
  return file;
}

Status File::write_all(std::string_view bytes) {
  if (handle_ == -1) return Error::custom(ErrorKind::invalid_input, "file is not open", "write");
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, and a plain cast would turn exactly 4 GiB into 0. With
    // chunks of at most 1 GiB, 2.5 GiB goes out as 1, 1 and 0.5 when each write is complete.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr)) return win32::last_error("WriteFile");
    // No progress without an error must end the loop, or it would never finish.
    if (written == 0) return Error::custom(ErrorKind::other, "failed to write whole buffer", "write");
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

// Clearing the member first leaves the temporary Handle as the sole holder, so a repeated reset
// passes on -1 and not the old handle.
void File::reset() { win32::Handle(as_handle(std::exchange(handle_, -1))).reset(); }

}  // namespace platform
