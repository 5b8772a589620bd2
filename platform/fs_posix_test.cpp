// Tests of the file-system services where POSIX differs: modes, symbolic links, TMPDIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "platform/random.hpp"

namespace platform {
namespace {

// A fresh directory under the temporary directory, removed afterwards.
class FsPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto base = temp_dir();
    ASSERT_TRUE(base.ok()) << base.error().debug();
    root_ = join_path(base.value(),
                      "platform_fs_test_" + std::to_string(secure_random_u64().value_or(0)));
    ASSERT_FALSE(create_dir(root_));
  }
  void TearDown() override {
    if (!root_.empty()) (void)remove_all(root_);
  }
  std::string path(const std::string& name) const { return join_path(root_, name); }

  std::string root_;
};

TEST_F(FsPosixTest, CreateDirIsPrivate) {
  const std::string dir = path("private");
  ASSERT_FALSE(create_dir(dir));
  struct stat info;
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(FsPosixTest, RemoveAllRemovesTreeButNeverFollowsLinks) {
  // Outside the tree: a directory and a file that links inside the tree point to.
  const std::string outside = path("outside");
  ASSERT_FALSE(create_dir(outside));
  ASSERT_FALSE(write_file(join_path(outside, "keep.txt"), "keep"));

  const std::string tree = path("tree");
  ASSERT_FALSE(create_dir_all(join_path(tree, "sub/deeper")));
  ASSERT_FALSE(write_file(join_path(tree, "top.txt"), "1"));
  ASSERT_FALSE(write_file(join_path(tree, "sub/deeper/inner.txt"), "2"));
  ASSERT_FALSE(create_dir(join_path(tree, "empty")));
  ASSERT_EQ(::symlink(outside.c_str(), join_path(tree, "link_to_dir").c_str()), 0);
  ASSERT_EQ(::symlink(join_path(outside, "keep.txt").c_str(),
                      join_path(tree, "sub/link_to_file").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", join_path(tree, "dangling").c_str()), 0);

  EXPECT_FALSE(remove_all(tree));
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(read_file(join_path(outside, "keep.txt")).value(), "keep");

  // A link given as the root is removed as a link.
  const std::string root_link = path("root_link");
  ASSERT_EQ(::symlink(outside.c_str(), root_link.c_str()), 0);
  EXPECT_FALSE(remove_all(root_link));
  EXPECT_FALSE(exists(root_link));
  EXPECT_TRUE(exists(join_path(outside, "keep.txt")));

  // A plain file, and a path that is not there.
  EXPECT_FALSE(remove_all(join_path(outside, "keep.txt")));
  EXPECT_FALSE(exists(join_path(outside, "keep.txt")));
  Status missing = remove_all(path("absent"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind, ErrorKind::not_found);
}

TEST_F(FsPosixTest, LinksAreSeenAsLinks) {
  ASSERT_FALSE(write_file(path("file"), ""));
  ASSERT_EQ(::symlink(path("file").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", path("dangling").c_str()), 0);
  EXPECT_TRUE(exists(path("file")));
  EXPECT_TRUE(is_regular_file(path("file")));
  EXPECT_TRUE(is_regular_file(path("link")));
  EXPECT_TRUE(exists(path("dangling")));
  EXPECT_FALSE(is_regular_file(path("dangling")));
  EXPECT_TRUE(exists(root_));
  EXPECT_FALSE(is_regular_file(root_));
  EXPECT_FALSE(exists(path("absent")));
}

// Sets TMPDIR for one test and puts the old value back.
class TmpdirOverride {
 public:
  explicit TmpdirOverride(const char* value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    had_ = std::getenv("TMPDIR") != nullptr;
    if (value != nullptr) {
      ::setenv("TMPDIR", value, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ~TmpdirOverride() {
    if (had_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(TempDir, FollowsTmpdirAndIsAlwaysAbsolute) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    const char* tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, "/tmp"},
      {"", "/tmp"},
      {"/var/tmp/x", "/var/tmp/x"},
      {"relative/dir", join_path(cwd, "relative/dir")},
  };
  for (const Case& c : cases) {
    TmpdirOverride tmpdir(c.tmpdir);
    auto dir = temp_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir.value(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

TEST(JoinPath, PosixPaths) {
  EXPECT_EQ(join_path("/tmp", "x"), "/tmp/x");
  EXPECT_EQ(join_path("/tmp/", "x"), "/tmp/x");
  EXPECT_EQ(join_path("/", "x"), "/x");
  EXPECT_EQ(join_path("", "x"), "x");
  EXPECT_EQ(join_path("a", ".claude/settings.json"), "a/.claude/settings.json");
  EXPECT_EQ(kPathSeparator, '/');
}

}  // namespace
}  // namespace platform
