#include "harness/core/snapshot_use.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.hpp"

namespace harness {
namespace {

// Only files ending in ".snap", beside a snapshot that was used, and not used themselves, are listed.
TEST(SnapshotUse, ListsTheSnapshotFilesBesideUsedOnesThatNoCheckUsed) {
  auto base = platform::temp_dir();
  ASSERT_TRUE(base.ok());
  const std::string root = platform::join_path(base.value(), "snapshot_use_test");
  (void)platform::remove_all(root);
  const std::string used_dir = platform::join_path(root, "used");
  const std::string other_dir = platform::join_path(root, "other");
  ASSERT_FALSE(platform::create_dir_all(platform::join_path(used_dir, "inner.snap")));
  ASSERT_FALSE(platform::create_dir_all(other_dir));
  for (const char* name : {"read.snap", "stale.snap", "notes.txt", ".snap", "a.snap.orig"}) {
    ASSERT_FALSE(platform::write_file(platform::join_path(used_dir, name), "x\n"));
  }
  ASSERT_FALSE(platform::write_file(platform::join_path(other_dir, "never.snap"), "x\n"));

  note_snapshot_used(platform::join_path(used_dir, "read.snap"));
  // A snapshot written by an update counts as used even where its directory did not exist before.
  note_snapshot_used(platform::join_path(platform::join_path(root, "absent"), "new.snap"));
  EXPECT_EQ(unused_snapshot_files(), (std::vector<std::string>{platform::join_path(used_dir, "stale.snap")}));
  ASSERT_FALSE(platform::remove_all(root));
}

}  // namespace
}  // namespace harness
