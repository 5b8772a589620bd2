// Tests of what Windows alone shows: the read-only attribute, which keeps DeleteFileW from removing a
// file until it is cleared, and 8.3 short names.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.hpp"
#include "platform/fs_test_fixture.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

using FsWin32Test = FsTest;

bool make_read_only(const std::string& path) {
  const std::wstring w = win32::wide(path);
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && ::SetFileAttributesW(w.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

// What a CLI may leave behind: read-only files and read-only directories, the root among them.
TEST_F(FsWin32Test, RemoveAllTakesReadOnlyFilesAndDirectories) {
  const std::string tree = path("tree");
  ASSERT_FALSE(create_dir_all(join_path(tree, join_path("cache", "sub"))));
  ASSERT_FALSE(write_file(join_path(tree, join_path("cache", join_path("sub", "f"))), "x"));
  for (const std::string& entry :
       {join_path(tree, join_path("cache", join_path("sub", "f"))), join_path(tree, join_path("cache", "sub")),
        join_path(tree, "cache"), tree}) {
    ASSERT_TRUE(make_read_only(entry)) << entry;
  }
  EXPECT_FALSE(remove_all(tree));
  EXPECT_FALSE(exists(tree));
}

// Hosted runners give the temporary directory in its 8.3 short form, while a program asking for its
// working directory is told the long one: the canonical path is the long one.
TEST_F(FsWin32Test, TheCanonicalPathOfAShortNameIsTheLongName) {
  const std::string long_name = path("a long directory name");
  ASSERT_FALSE(create_dir(long_name));
  std::wstring short_name(MAX_PATH, L'\0');
  const DWORD n = ::GetShortPathNameW(win32::wide(long_name).c_str(), short_name.data(), MAX_PATH);
  ASSERT_NE(n, 0u);
  short_name.resize(n);
  if (win32::narrow(short_name) == long_name) GTEST_SKIP() << "this volume keeps no short names";
  const auto canonical = canonical_path(win32::narrow(short_name) + "\\.\\");
  ASSERT_TRUE(canonical.ok()) << canonical.error().debug();
  EXPECT_EQ(canonical.value(), long_name);
}

}  // namespace
}  // namespace platform
