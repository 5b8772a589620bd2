// fs: Windows file-system services through the wide API.
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/fs_os.hpp"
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

// `path` as the wide API takes it without the MAX_PATH limit: made absolute and normalised by
// GetFullPathNameW (the prefix turns off the API's own normalisation), without a trailing separator,
// then given the "\\?\" prefix ("\\?\UNC\" for a share). When that fails the path is used as it is.
std::wstring long_path(const std::string& path) {
  std::wstring w = wide(path);
  if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return w;
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') return L"\\\\?\\UNC\\" + full.substr(2);
  return full;
}

// Deletes a file, clearing the read-only attribute that would make DeleteFileW refuse it.
Status delete_file(const std::wstring& path, DWORD attributes) {
  if (::DeleteFileW(path.c_str())) return std::nullopt;
  if (::GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) &&
      ::DeleteFileW(path.c_str())) {
    return std::nullopt;
  }
  return last_error("DeleteFileW " + quoted(win32::narrow(path)));
}

Status remove_dir(const std::wstring& path) {
  if (!::RemoveDirectoryW(path.c_str())) return last_error("RemoveDirectoryW " + quoted(win32::narrow(path)));
  return std::nullopt;
}

// A reparse point (symbolic link, junction, mount point) is removed itself and never entered, so a
// link inside the tree cannot make us delete its target's files.
bool is_plain_directory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Removes one entry that is not a plain directory.
Status remove_leaf(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return remove_dir(path);
  return delete_file(path, attributes);
}

// One directory on the way down: the length of the walk's path above it, the subdirectories still to
// be removed, and how often it has been read.
struct Level {
  std::size_t parent_length = 0;
  std::vector<std::wstring> subdirs;
  bool had_subdirs = false;  // the last reading found subdirectories
  int reads = 0;
};

// A directory is read again after its subdirectories are gone, in case an entry was missed while the
// tree changed under us, but not forever: a tree that keeps growing is left as it is.
constexpr int kMaxReads = 4;

// Removes every entry of the directory at `dir` that is not a plain directory and lists the plain
// ones in `level`. Keeps going after an error and returns the first.
Status read_level(const std::wstring& dir, Level& level) {
  ++level.reads;
  level.subdirs.clear();
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = dir + L"\\*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    level.had_subdirs = false;
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return last_error("FindFirstFileExW " + quoted(win32::narrow(dir)));
  }
  Status first;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (is_plain_directory(entry.dwFileAttributes)) {
      level.subdirs.emplace_back(name);
      continue;
    }
    Status status = remove_leaf(dir + L"\\" + std::wstring(name), entry.dwFileAttributes);
    if (status && status->kind != ErrorKind::not_found && !first) first = std::move(status);
  } while (::FindNextFileW(find, &entry));
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES && !first) {
    first = Error::from_os(static_cast<int>(code), "FindNextFileW " + quoted(win32::narrow(dir)));
  }
  level.had_subdirs = !level.subdirs.empty();
  return first;
}

// Empties the plain directory at `root` without recursion: one search handle at a time, one path
// that grows and shrinks as the walk goes down and up, and a vector of levels, so that neither the
// call stack nor the number of open handles grows with the depth of the tree. Keeps going after an
// error and returns the first.
Status empty_tree(const std::wstring& root) {
  std::wstring path = root;
  std::vector<Level> levels(1);
  Status first;
  const auto note = [&first](Status status) {
    if (status && status->kind != ErrorKind::not_found && !first) first = std::move(status);
  };
  note(read_level(path, levels[0]));
  for (;;) {
    Level& level = levels.back();
    if (!level.subdirs.empty()) {
      const std::wstring name = std::move(level.subdirs.back());
      level.subdirs.pop_back();
      const std::size_t length = path.size();
      path += L'\\';
      path += name;
      // Replaced by a link or a file since it was listed: remove that instead of entering it.
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !is_plain_directory(attributes)) {
        if (attributes != INVALID_FILE_ATTRIBUTES) note(remove_leaf(path, attributes));
        path.resize(length);
        continue;
      }
      Level next;
      next.parent_length = length;
      levels.push_back(std::move(next));
      note(read_level(path, levels.back()));
      continue;
    }
    if (level.had_subdirs && level.reads < kMaxReads) {
      note(read_level(path, level));
      continue;
    }
    if (levels.size() == 1) return first;
    note(remove_dir(path));
    path.resize(levels.back().parent_length);
    levels.pop_back();
  }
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

Status write_new_file(const std::string& path, std::string_view bytes) {
  // CREATE_NEW fails on anything at the name, a link included, and never opens what it points to.
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return last_error("CreateFileW " + quoted(path));
  Status status = write_all_handle(file.get(), bytes, path);
  if (status) {
    file.reset();
    ::DeleteFileW(wide(path).c_str());
  }
  return status;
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

Result<std::string> read_regular_file(const std::string& path, std::size_t limit) {
  // A device name (CON, NUL, COM1 ...) opens the device in any directory; a named pipe or a console
  // is no disk file either, and neither is a directory (opened here only for its attributes).
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) {
      return Error::from_os(ERROR_FILE_NOT_FOUND, "CreateFileW " + quoted(path));
    }
    return Error::from_os(static_cast<int>(code), "CreateFileW " + quoted(path));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Error::custom(ErrorKind::invalid_input, "not a regular file", "CreateFileW " + quoted(path));
  }
  const auto too_large = [&] { return Error::custom(ErrorKind::invalid_data, "file too large", "ReadFile " + quoted(path)); };
  const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return too_large();
  // The size may change while we read: read one byte past the limit to tell.
  std::string bytes(limit + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t want = bytes.size() - got;
    DWORD n = 0;
    if (!::ReadFile(file.get(), bytes.data() + got, want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want), &n,
                    nullptr)) {
      return last_error("ReadFile " + quoted(path));
    }
    if (n == 0) break;
    got += n;
  }
  if (got > limit) return too_large();
  bytes.resize(got);
  return bytes;
}

Status replace_file(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(win32::wide(from).c_str(), win32::wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return win32::last_error("MoveFileExW");
  }
  return std::nullopt;
}

Result<std::string> canonical_path(const std::string& path) {
  // Each API is asked again with the size it gives when the buffer is too small. A path that names
  // nothing fails in the second, which looks at the disk.
  const auto call = [](auto api, const std::wstring& in) -> std::wstring {
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = api(in, out);
      if (n == 0) return {};
      if (n < out.size()) {
        out.resize(n);
        return out;
      }
      out.resize(n);
    }
  };
  const std::wstring full = call(
      [](const std::wstring& in, std::wstring& out) {
        return ::GetFullPathNameW(in.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
      },
      wide(path));
  if (full.empty()) return last_error("GetFullPathNameW " + quoted(path));
  std::wstring long_form = call(
      [](const std::wstring& in, std::wstring& out) {
        return ::GetLongPathNameW(in.c_str(), out.data(), static_cast<DWORD>(out.size()));
      },
      full);
  if (long_form.empty()) return last_error("GetLongPathNameW " + quoted(path));
  // A trailing separator goes, as on POSIX, except at a drive's root, which needs it.
  while (long_form.size() > 3 && long_form.back() == L'\\') long_form.pop_back();
  return win32::narrow(long_form);
}

Status remove_all(const std::string& path) {
  const std::wstring w = long_path(path);
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error("GetFileAttributesW " + quoted(path));
  if (!is_plain_directory(attributes)) return remove_leaf(w, attributes);
  Status status = empty_tree(w);
  if (Status removed = remove_dir(w); removed && !status) status = std::move(removed);
  return status;
}

Status remove_file(const std::string& path) {
  const std::wstring w = long_path(path);
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error("GetFileAttributesW " + quoted(path));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Error::custom(ErrorKind::invalid_input, "is a directory", "DeleteFileW " + quoted(path));
  }
  return delete_file(w, attributes);
}

Result<PathKind> path_kind(const std::string& path) {
  // Opening follows links; the backup flag lets a directory open, and no access right is asked for.
  Handle file(::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return PathKind::missing;
    return Error::from_os(static_cast<int>(code), "CreateFileW " + quoted(path));
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return PathKind::other;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return last_error("GetFileInformationByHandle " + quoted(path));
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::regular;
}

Result<std::string> resolve_links(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  Handle file(::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return last_error("CreateFileW " + quoted(path));
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(file.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error("GetFinalPathNameByHandleW " + quoted(path));
    if (n < final_path.size()) {
      final_path.resize(n);
      break;
    }
    final_path.resize(n);
  }
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the forms a reader expects.
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final_path = L"\\\\" + final_path.substr(8);
  } else if (final_path.rfind(L"\\\\?\\", 0) == 0 && final_path.size() >= 6 && final_path[5] == L':') {
    final_path = final_path.substr(4);
  }
  return win32::narrow(final_path);
}

namespace {

Error not_a_regular_file(const std::string& path) {
  return Error::custom(ErrorKind::invalid_input, "not a regular file", "CreateFileW " + quoted(path));
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool is_empty_plain_file(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
}

}  // namespace

Result<FileIdentity> create_marker_file(const std::string& path) {
  const std::wstring w = wide(path);
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return not_a_regular_file(path);
  }
  // The reparse-point flag opens a link that came meanwhile as itself, which the look below refuses.
  Handle file(::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return last_error("CreateFileW " + quoted(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return not_a_regular_file(path);
  }
  if (!is_empty_plain_file(info)) {
    return Error::custom(ErrorKind::already_exists, "a file that holds data is there already",
                         "CreateFileW " + quoted(path));
  }
  return identity_of(info);
}

Status remove_marker_file(const std::string& path, const FileIdentity& identity) {
  // Looked at and deleted through one handle, so nothing can take its place in between.
  Handle file(::CreateFileW(wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return Error::from_os(static_cast<int>(code), "CreateFileW " + quoted(path));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return last_error("GetFileInformationByHandle " + quoted(path));
  if (!is_empty_plain_file(info) || identity_of(info) != identity) {
    return Error::custom(ErrorKind::already_exists, "replaced since it was created; left as it is",
                         "DeleteFileW " + quoted(path));
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    return last_error("SetFileInformationByHandle " + quoted(path));
  }
  return std::nullopt;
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

namespace fs_os {

Result<std::vector<Entry>> list_dir(const std::string& path) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = long_path(path) + L"\\*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<Entry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    return last_error("FindFirstFileExW " + quoted(path));
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    Entry entry{win32::narrow(std::wstring(name)), EntryKind::file};
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.kind = EntryKind::link;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = EntryKind::directory;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &found));
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return Error::from_os(static_cast<int>(code), "FindNextFileW " + quoted(path));
  return entries;
}

Status copy_file(const std::string& from, const std::string& to) {
  if (!::CopyFileW(long_path(from).c_str(), long_path(to).c_str(), TRUE)) {
    return last_error("CopyFileW " + quoted(from) + " to " + quoted(to));
  }
  return std::nullopt;
}

Status copy_link(const std::string& from, const std::string& to) {
  // A symbolic link or junction needs a privilege to make that a test runner seldom holds: the copy
  // fails, and the tree stays where it was rather than lose the link.
  (void)to;
  return Error::custom(ErrorKind::unsupported, "a link cannot be copied here", "copy " + quoted(from));
}

Status rename_tree(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(long_path(from).c_str(), long_path(to).c_str(), 0)) {
    return last_error("MoveFileExW " + quoted(from) + " to " + quoted(to));
  }
  return std::nullopt;
}

bool crosses_file_systems(const Error& error) { return error.code == ERROR_NOT_SAME_DEVICE; }

}  // namespace fs_os
}  // namespace platform
