#pragma once
// File-system services: temporary directory, directory creation, whole-file writes, recursive removal.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform {

// The path separator of this platform ('/' on POSIX, '\\' on Windows).
extern const char kPathSeparator;

// `base`, the separator (unless `base` already ends in one), then `name`.
std::string join_path(std::string_view base, std::string_view name);

// The OS temporary directory (TMPDIR, else /tmp; GetTempPath2W/GetTempPathW), made absolute against the
// current directory when the OS reports a relative path.
Result<std::string> temp_dir();

// Creates one directory level, private to the user where the platform allows (mode 0700 on POSIX).
// Fails with kind already_exists when anything exists at `path`.
Status create_dir(const std::string& path);

// Creates `path` and its missing parents; an existing directory is accepted.
Status create_dir_all(const std::string& path);

// Creates `path` as create_dir_all does, but one level only: an existing directory is accepted, a
// missing parent fails (kind not_found). A tree removed under the caller's feet is never recreated.
Status create_dir_in_place(const std::string& path);

// Creates or truncates `path` and writes all of `bytes`.
Status write_file(const std::string& path, std::string_view bytes);

// Creates `path` as a new file and writes all of `bytes`. Fails with kind already_exists when anything
// is there, a link included (which is never followed), so that a name nobody else holds is written.
// When the writing fails, the file it created is removed.
Status write_new_file(const std::string& path, std::string_view bytes);

// Reads the whole file.
Result<std::string> read_file(const std::string& path);

// Reads the file at `path` (following links) when it is a regular file of at most `limit` bytes, for
// files that someone else may have put there. The open does not wait, so a FIFO or a device cannot
// hang it, and no more than `limit` bytes are ever read. Fails with kind not_found when nothing is
// there, invalid_input ("not a regular file") when something else is, invalid_data ("file too
// large") when it holds more than `limit` bytes, and as the OS reports otherwise.
Result<std::string> read_regular_file(const std::string& path, std::size_t limit);

// Moves the file `from` to `to` in one step, replacing a file already at `to` (rename; MoveFileExW
// with MOVEFILE_REPLACE_EXISTING): a reader of `to` sees the old file or the new one, never a part.
Status replace_file(const std::string& from, const std::string& to);

// The absolute path of the existing `path` as the system spells it in the end: links resolved, "." and
// ".." and doubled separators gone (realpath); on Windows made full and long (GetFullPathNameW, then
// GetLongPathNameW, so an 8.3 short name becomes the long one). Fails as the OS reports (kind not_found
// when nothing is there).
Result<std::string> canonical_path(const std::string& path);

// Moves the directory `from` with everything in it to `to`, where nothing may be: renamed in one step when it can be, else
// (another file system: a mount, a drive) copied, links as links, and removed once the copy is whole.
// A failed copy is removed again and leaves `from` as it was; the error names the step that failed.
Status move_tree(const std::string& from, const std::string& to);

// Removes `path` and everything below it. Symbolic links are removed, never followed.
Status remove_all(const std::string& path);

// True when anything (file, directory, link) exists at `path`.
bool exists(const std::string& path);

// True when `path` names a regular file (following links).
bool is_regular_file(const std::string& path);

}  // namespace platform
