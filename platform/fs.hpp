#pragma once
// File-system services: temporary directory, directory creation, whole-file writes, recursive removal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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


// Removes the file or link at `path`; never a directory.
Status remove_file(const std::string& path);

// What a path names, links followed.
enum class PathKind { missing, regular, directory, other };

// What is at `path`, links followed: `missing` when nothing is (a dangling link, a missing parent
// directory), `other` for anything that is neither a regular file nor a directory (a device, a FIFO,
// a socket). Fails only when the system cannot tell (a parent that may not be searched).
Result<PathKind> path_kind(const std::string& path);

// `path` with the symbolic links at its last name followed, one after another, to the path the last
// of them names (a relative link read against the directory it lies in); `path` itself when it names
// no link. A dangling link gives the path it names, so a file created there appears where the link
// points. Fails on a loop of links. Windows: the final path of an existing link's target, and an
// error (kind not_found) for a dangling link.
Result<std::string> resolve_links(const std::string& path);

// The identity of a file: its device and inode (volume serial number and file index on Windows).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Creates `path` as an empty regular file standing for the running program (a marker a test runner
// watches), and gives its identity. An empty regular file already there (left by a run that was
// killed) is taken as it is. Anything else is refused and left untouched: a directory, a symbolic
// link, a device or a FIFO (kind invalid_input, "not a regular file"), a file that holds data (kind
// already_exists).
Result<FileIdentity> create_marker_file(const std::string& path);

// Removes the marker made by create_marker_file when `path` still names that very file (not a link
// to it), still empty. Anything else found there was not made by us and is left as it is (an error
// of kind already_exists says so); nothing there at all is success.
Status remove_marker_file(const std::string& path, const FileIdentity& identity);

// True when anything (file, directory, link) exists at `path`.
bool exists(const std::string& path);

// True when `path` names a regular file (following links).
bool is_regular_file(const std::string& path);

// The names of the regular files and the links directly in the directory `path` (a link is listed
// whatever it points to; devices, FIFOs and directories are not), sorted by their bytes.
Result<std::vector<std::string>> file_names_in(const std::string& path);

}  // namespace platform
