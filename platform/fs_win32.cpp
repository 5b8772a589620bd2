// fs: Windows file-system services through the wide API.
#include "platform/fs.hpp"
#include "platform/win32.hpp"

namespace platform {

extern const char kPathSeparator = '\\';

namespace {

using win32::Handle;
using win32::last_error;
using win32::quoted;
using win32::wide;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "X:\..." or "\\server\..." (and the "\\?\" forms).
bool is_absolute(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && is_separator(path[2])) return true;
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

Result<std::string> current_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return last_error("GetCurrentDirectoryW");
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::narrow(buffer);
    }
    buffer.resize(n);
  }
}

Status write_all_handle(HANDLE file, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return last_error("WriteFile " + quoted(path));
    }
    if (written == 0) {
      return Error::custom(ErrorKind::other, "failed to write whole buffer", "WriteFile " + quoted(path));
    }
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

// Deletes a file, clearing the read-only attribute that would make DeleteFileW refuse it.
Status delete_file(const std::string& path, DWORD attributes) {
  const std::wstring w = wide(path);
  if (::DeleteFileW(w.c_str())) return std::nullopt;
  if (::GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      ::SetFileAttributesW(w.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) &&
      ::DeleteFileW(w.c_str())) {
    return std::nullopt;
  }
  return last_error("DeleteFileW " + quoted(path));
}

Status remove_dir(const std::string& path) {
  if (!::RemoveDirectoryW(wide(path).c_str())) return last_error("RemoveDirectoryW " + quoted(path));
  return std::nullopt;
}

// Removes one entry of known attributes. A reparse point (symbolic link, junction, mount point) is
// removed itself and never entered, so a link inside the tree cannot make us delete its target's files.
Status remove_entry(const std::string& path, DWORD attributes) {
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (directory && reparse) return remove_dir(path);
  if (!directory) return delete_file(path, attributes);

  WIN32_FIND_DATAW entry;
  const std::wstring pattern = wide(join_path(path, "*"));
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return last_error("FindFirstFileExW " + quoted(path));
  } else {
    Status status;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      status = remove_entry(join_path(path, win32::narrow(name)), entry.dwFileAttributes);
      if (status && status->kind == ErrorKind::not_found) status.reset();
    } while (!status && ::FindNextFileW(find, &entry));
    const DWORD code = status ? ERROR_SUCCESS : ::GetLastError();
    ::FindClose(find);
    if (status) return status;
    if (code != ERROR_NO_MORE_FILES) return Error::from_os(static_cast<int>(code), "FindNextFileW " + quoted(path));
  }
  return remove_dir(path);
}

}  // namespace

std::string join_path(std::string_view base, std::string_view name) {
  if (base.empty()) return std::string(name);
  std::string path(base);
  if (!is_separator(path.back())) path += kPathSeparator;
  path += name;
  return path;
}

Result<std::string> temp_dir() {
  using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
  // GetTempPath2W (Windows 11 and recent 10) gives SYSTEM processes a private directory; older
  // systems and wine have only GetTempPathW.
  static const auto get_temp_path2 = win32::optional_export<GetTempPath2Fn>(L"kernel32.dll", "GetTempPath2W");
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = get_temp_path2 != nullptr
                        ? get_temp_path2(static_cast<DWORD>(buffer.size()), buffer.data())
                        : ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return last_error(get_temp_path2 != nullptr ? "GetTempPath2W" : "GetTempPathW");
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n + 1);
  }
  std::string dir = win32::narrow(buffer);
  // The API ends the path with a backslash; drop it unless it is a drive's root, which needs it.
  while (dir.size() > 3 && is_separator(dir.back())) dir.pop_back();
  if (is_absolute(dir)) return dir;
  auto cwd = current_dir();
  if (!cwd) return cwd.error();
  return join_path(cwd.value(), dir);
}

Status create_dir(const std::string& path) {
  if (!::CreateDirectoryW(wide(path).c_str(), nullptr)) return last_error("CreateDirectoryW " + quoted(path));
  return std::nullopt;
}

Status create_dir_all(const std::string& path) {
  if (path.empty()) return Error::custom(ErrorKind::invalid_input, "empty path", "CreateDirectoryW \"\"");
  const std::wstring w = wide(path);
  if (::CreateDirectoryW(w.c_str(), nullptr)) return std::nullopt;
  DWORD code = ::GetLastError();
  if (code == ERROR_PATH_NOT_FOUND) {
    std::string parent = path;
    while (parent.size() > 1 && is_separator(parent.back())) parent.pop_back();
    const std::size_t slash = parent.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0 && parent[slash - 1] != ':') {
      parent.resize(slash);
      if (Status status = create_dir_all(parent)) return status;
      if (::CreateDirectoryW(w.c_str(), nullptr)) return std::nullopt;
      code = ::GetLastError();
    }
  }
  // An existing directory is fine, also one that another thread created just now.
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return Error::from_os(static_cast<int>(code), "CreateDirectoryW " + quoted(path));
}

Status create_dir_in_place(const std::string& path) {
  const std::wstring w = wide(path);
  if (::CreateDirectoryW(w.c_str(), nullptr)) return std::nullopt;
  const DWORD code = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return Error::from_os(static_cast<int>(code), "CreateDirectoryW " + quoted(path));
}

Status write_file(const std::string& path, std::string_view bytes) {
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error("CreateFileW " + quoted(path));
  return write_all_handle(file.get(), bytes, path);
}

Result<std::string> read_file(const std::string& path) {
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error("CreateFileW " + quoted(path));
  std::string bytes;
  char chunk[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) return last_error("ReadFile " + quoted(path));
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return bytes;
}

Status remove_all(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error("GetFileAttributesW " + quoted(path));
  return remove_entry(path, attributes);
}

bool exists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_regular_file(const std::string& path) {
  // Opening the path follows a link to its target; the backup flag lets a directory open too, so the
  // attributes below tell the two apart. No access rights are asked for, so a locked file still counts.
  Handle file(::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

}  // namespace platform
