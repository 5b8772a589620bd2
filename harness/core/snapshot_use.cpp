/*
 * Collects the snapshot paths that checks touch in one process-wide set, then compares that set
 * with what lies on disk. Only directories holding a recorded path are searched, so the listing
 * makes sense once the cases have run.
 */
#include "harness/core/snapshot_use.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/fs.hpp"

namespace harness {
namespace {

// The mutex guards the set; both functions below take it before touching the set.
struct SnapshotUse {
  std::mutex mutex;
  std::set<std::string> used;
};

// Never destroyed: abandoned case threads may still record while the process ends.
SnapshotUse& snapshot_use() {
  static auto* use = new SnapshotUse;
  return *use;
}

// The directory part of `path` (up to its last separator), or "" when it has none.
std::string directory_part(const std::string& path) {
  const std::size_t end = path.find_last_of(platform::kPathSeparator == '/' ? "/" : "/\\");
  return end == std::string::npos ? std::string() : path.substr(0, end);
}

}  // namespace

void note_snapshot_used(const std::string& path) {
  SnapshotUse& use = snapshot_use();
  std::lock_guard lock(use.mutex);
  use.used.insert(path);
}

std::vector<std::string> unused_snapshot_files() {
  // Working on a copy keeps the lock short, so recording threads do not wait for directory reads.
  std::set<std::string> used;
  {
    SnapshotUse& use = snapshot_use();
    std::lock_guard lock(use.mutex);
    used = use.used;
  }
  std::set<std::string> directories;
  for (const std::string& path : used) directories.insert(directory_part(path));
  constexpr std::string_view kSuffix = ".snap";
  std::vector<std::string> unused;
  for (const std::string& directory : directories) {
    if (directory.empty()) continue;
    auto names = platform::file_names_in(directory);
    if (!names) continue;
    for (const std::string& name : names.value()) {
      // The size test rejects a file named just ".snap" and keeps the subtraction after it from
      // wrapping.
      if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        continue;
      }
      std::string path = platform::join_path(directory, name);
      // Paths are compared as strings, so a file counts as used only when it was recorded in the
      // same spelling that join_path gives here.
      if (used.count(path) == 0) unused.push_back(std::move(path));
    }
  }
  std::sort(unused.begin(), unused.end());
  return unused;
}

}  // namespace harness
