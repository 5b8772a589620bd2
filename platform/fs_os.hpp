#pragma once
// What platform/fs.cpp shares with fs_posix.cpp and fs_win32.cpp: the small steps a tree copy is made
// of. For those files only.

#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform::fs_os {

// What an entry of a directory is, as the entry itself says (a link is never followed).
enum class EntryKind { directory, file, link, other };

struct Entry {
  std::string name;
  EntryKind kind = EntryKind::other;
};

// The entries of the directory `path`, without "." and "..".
Result<std::vector<Entry>> list_dir(const std::string& path);

// Copies the regular file `from` to the new file `to` (which must not exist), with its permissions.
Status copy_file(const std::string& from, const std::string& to);

// Makes `to` a link with the target of the link `from`; kind unsupported where the platform cannot.
Status copy_link(const std::string& from, const std::string& to);

// Moves the tree `from` to the new name `to` in one step (rename, MoveFileExW).
Status rename_tree(const std::string& from, const std::string& to);

// Whether `error` says a rename cannot cross from one file system to another (EXDEV,
// ERROR_NOT_SAME_DEVICE).
bool crosses_file_systems(const Error& error);

}  // namespace platform::fs_os
