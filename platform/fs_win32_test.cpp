// Tests of what Windows alone shows: the read-only attribute, which keeps DeleteFileW from removing a
// file until it is cleared, 8.3 short names, and symbolic links where the system lets us make them.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.hpp"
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

// A link is resolved to the file it names and never taken for a marker or created through. Making one
// needs a privilege or developer mode, and wine (8) reports success without making one: the test is
// skipped when no link is there afterwards.
TEST_F(FsWin32Test, LinksAreResolvedToWhatTheyNameAndNeverCreatedThrough) {
  ASSERT_FALSE(write_file(path("target.txt"), "kept"));
  const std::wstring link = win32::wide(path("link"));
  if (!::CreateSymbolicLinkW(link.c_str(), win32::wide(path("target.txt")).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
  }
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "the system reported a symbolic link made, but none is there";
  }
  auto resolved = resolve_links(path("link"));
  ASSERT_TRUE(resolved.ok()) << resolved.error().debug();
  EXPECT_NE(resolved.value().find("target.txt"), std::string::npos) << resolved.value();
  EXPECT_EQ(path_kind(path("link")).value(), PathKind::regular);
  EXPECT_FALSE(File::create_new(path("link")).ok());
  auto marker = create_marker_file(path("link"));
  ASSERT_FALSE(marker.ok());
  EXPECT_EQ(marker.error().kind, ErrorKind::invalid_input) << marker.error().debug();
  EXPECT_EQ(read_file(path("target.txt")).value(), "kept");
}

}  // namespace
}  // namespace platform
