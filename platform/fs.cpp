// fs: what every platform shares: moving a tree, by copy when a rename cannot cross file systems, and
// the names of a directory's files.
#include "platform/fs.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/fs_os.hpp"

namespace platform {
namespace {

// Copies what is inside the directory `from` into the directory `to`, just created, without recursion: the directories still to be
// copied wait in a vector, so the call stack does not grow with the depth of a tree the CLI shaped.
// Links are copied as links, never followed; what is neither a file, a directory nor a link (a FIFO,
// a socket) holds no bytes to keep and is passed over. Stops at the first error.
Status copy_tree(const std::string& from, const std::string& to) {
  std::vector<std::pair<std::string, std::string>> pending{{from, to}};
  while (!pending.empty()) {
    const auto [source, target] = std::move(pending.back());
    pending.pop_back();
    auto entries = fs_os::list_dir(source);
    if (!entries) return entries.error();
    for (const fs_os::Entry& entry : entries.value()) {
      const std::string inner_source = join_path(source, entry.name);
      const std::string inner_target = join_path(target, entry.name);
      Status status;
      switch (entry.kind) {
        case fs_os::EntryKind::directory:
          status = create_dir(inner_target);
          if (!status) pending.emplace_back(inner_source, inner_target);
          break;
        case fs_os::EntryKind::file:
          status = fs_os::copy_file(inner_source, inner_target);
          break;
        case fs_os::EntryKind::link:
          status = fs_os::copy_link(inner_source, inner_target);
          break;
        case fs_os::EntryKind::other:
          break;
      }
      if (status) return status;
    }
  }
  return std::nullopt;
}

}  // namespace

Status move_tree(const std::string& from, const std::string& to) {
  Status renamed = fs_os::rename_tree(from, to);
  if (!renamed || !fs_os::crosses_file_systems(*renamed)) return renamed;
  // Another file system (a mount, a drive): the tree is copied, and removed only once the copy is
  // whole. A copy that fails is taken away again, and the tree stays where it was.
  if (Status created = create_dir(to)) return created;
  if (Status copied = copy_tree(from, to)) {
    (void)remove_all(to);
    return copied;
  }
  (void)remove_all(from);
  return std::nullopt;
}

Result<std::vector<std::string>> file_names_in(const std::string& path) {
  auto entries = fs_os::list_dir(path);
  if (!entries) return entries.error();
  std::vector<std::string> names;
  for (fs_os::Entry& entry : entries.value()) {
    if (entry.kind == fs_os::EntryKind::file || entry.kind == fs_os::EntryKind::link) names.push_back(std::move(entry.name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
