// Tests of the file-system services where POSIX differs: modes, symbolic links, TMPDIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file.hpp"
#include "platform/fs.hpp"
#include "platform/fs_test_fixture.hpp"

namespace platform {
namespace {

using FsPosixTest = FsTest;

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

// Makes a chain of `depth` directories named "d" below `base`, working relative to an open directory
// so that the chain can be longer than any path, and leaves a file, a link to `outside` and a link to
// a file there at the bottom. Holds two descriptors at most.
void make_chain(const std::string& base, int depth, const std::string& outside) {
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(dir, "d", 0700), 0) << "level " << i;
    if (i % 100 == 0) {
      // A file beside the chain now and then, so that levels hold more than the next level.
      const int file = ::openat(dir, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(file, 0);
      ::close(file);
    }
    const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    ::close(dir);
    dir = next;
  }
  ASSERT_EQ(::symlinkat(outside.c_str(), dir, "link_to_dir"), 0);
  ASSERT_EQ(::symlinkat(join_path(outside, "keep.txt").c_str(), dir, "link_to_file"), 0);
  const int file = ::openat(dir, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(dir);
}

// Lowers the soft limit of open descriptors to the lowest free one plus `spare` for its lifetime.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t spare) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct rlimit low = old_;
    low.rlim_cur = static_cast<rlim_t>(probe) + spare;
    ::close(probe);
    applied_ = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  bool applied() const { return applied_; }

 private:
  struct rlimit old_ {};
  bool applied_ = false;
};

// A chain deeper than any path the system accepts goes entirely, with a handful of descriptors and
// without recursion, and the links at its bottom are removed without being followed.
TEST_F(FsPosixTest, RemoveAllTakesAChainDeeperThanAnyPathWithFewDescriptors) {
  const std::string outside = path("outside");
  ASSERT_FALSE(create_dir(outside));
  ASSERT_FALSE(write_file(join_path(outside, "keep.txt"), "keep"));
  const std::string tree = path("tree");
  ASSERT_FALSE(create_dir(tree));
  constexpr int kDepth = 5000;  // 10000 bytes of path below the tree, beyond PATH_MAX
  make_chain(tree, kDepth, outside);
  if (HasFatalFailure()) return;

  {
    DescriptorLimit limit(4);
    ASSERT_TRUE(limit.applied());
    Status status = remove_all(tree);
    EXPECT_FALSE(status) << status->debug();
  }
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(read_file(join_path(outside, "keep.txt")).value(), "keep");
}

// A directory with many subdirectories, each with files and a subdirectory of its own.
// What a CLI may leave behind: directories that their owner may not write, list or enter, the root
// among them. The tree is made and removed by an unprivileged user, in a child process, since root's
// rights would hide every refusal; a link to a closed directory outside the tree keeps that one closed.
TEST_F(FsPosixTest, RemoveAllOpensUpDirectoriesClosedToTheirOwner) {
  ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
  const std::string tree = path("tree");
  const std::string outside = path("outside");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 77: no unprivileged user to become; 2: the tree could not be made; 1: it was not removed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    const auto made = [](const std::string& dir, mode_t mode) {
      return !create_dir_all(dir) && ::chmod(dir.c_str(), mode) == 0;
    };
    const bool ok = made(outside, 0500) && made(join_path(tree, "cache/sub"), 0700) &&
                    !write_file(join_path(tree, "cache/sub/f"), "x") && made(join_path(tree, "cache/sub"), 0500) &&
                    made(join_path(tree, "locked"), 0) && made(join_path(tree, "search_only/x"), 0500) &&
                    made(join_path(tree, "search_only"), 0100) && made(join_path(tree, "list_only/y"), 0700) &&
                    made(join_path(tree, "list_only"), 0400) &&
                    ::symlink(outside.c_str(), join_path(tree, "link").c_str()) == 0 && made(tree, 0500);
    if (!ok) ::_exit(2);
    const Status removed = remove_all(tree);
    struct stat info;
    const bool outside_kept = ::stat(outside.c_str(), &info) == 0 && (info.st_mode & 07777) == 0500;
    ::_exit(!removed && !exists(tree) && outside_kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an unprivileged user here";
  // As root under a private TMPDIR, the unprivileged user cannot reach the fixture's directory.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the unprivileged user cannot make the tree under " << root_;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FsPosixTest, RemoveAllTakesAWideTree) {
  const std::string tree = path("wide");
  for (int i = 0; i < 300; ++i) {
    const std::string sub = join_path(tree, "sub" + std::to_string(i));
    ASSERT_FALSE(create_dir_all(join_path(sub, "inner")));
    ASSERT_FALSE(write_file(join_path(sub, "a"), "1"));
    ASSERT_FALSE(write_file(join_path(sub, "inner/b"), "2"));
  }
  {
    DescriptorLimit limit(4);
    ASSERT_TRUE(limit.applied());
    EXPECT_FALSE(remove_all(tree));
  }
  EXPECT_FALSE(exists(tree));
}

// Files someone else put there: only regular files are read, the open never waits on a FIFO, and no
// more than the limit is read.
TEST_F(FsPosixTest, ReadRegularFileReadsOnlyBoundedRegularFiles) {
  ASSERT_FALSE(write_file(path("small"), "12345"));
  ASSERT_FALSE(write_file(path("empty"), ""));
  ASSERT_EQ(::symlink(path("small").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(::symlink(path("absent").c_str(), path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_FALSE(create_dir(path("dir")));
  struct Case {
    std::string path;
    std::size_t limit;
    std::optional<std::string> bytes;  // else the kind of error
    ErrorKind kind;
  };
  const Case cases[] = {
      {path("small"), 5, "12345", {}},
      {path("small"), 100, "12345", {}},
      {path("empty"), 0, "", {}},
      {path("link"), 5, "12345", {}},
      {path("small"), 4, std::nullopt, ErrorKind::invalid_data},
      {path("absent"), 5, std::nullopt, ErrorKind::not_found},
      {path("dangling"), 5, std::nullopt, ErrorKind::not_found},
      {path("small/below"), 5, std::nullopt, ErrorKind::not_found},
      {path("fifo"), 5, std::nullopt, ErrorKind::invalid_input},
      {path("dir"), 5, std::nullopt, ErrorKind::invalid_input},
      {"/dev/zero", 1024, std::nullopt, ErrorKind::invalid_input},
      {"/dev/null", 1024, std::nullopt, ErrorKind::invalid_input},
  };
  for (const Case& c : cases) {
    auto read = read_regular_file(c.path, c.limit);
    if (c.bytes) {
      ASSERT_TRUE(read.ok()) << c.path << ": " << read.error().debug();
      EXPECT_EQ(read.value(), *c.bytes) << c.path;
    } else {
      ASSERT_FALSE(read.ok()) << c.path;
      EXPECT_EQ(read.error().kind, c.kind) << c.path << ": " << read.error().debug();
    }
  }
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

// Links at the last name are followed to the path the last one names, relative ones read against
// their own directory; a file is never created new through a link.
TEST_F(FsPosixTest, LinksAreResolvedToWhatTheyNameAndNeverCreatedThrough) {
  ASSERT_FALSE(create_dir(path("dir")));
  ASSERT_FALSE(write_file(path("dir/file"), "kept"));
  ASSERT_EQ(::symlink("file", path("dir/relative").c_str()), 0);
  ASSERT_EQ(::symlink(path("dir/relative").c_str(), path("chain").c_str()), 0);
  ASSERT_EQ(::symlink("dir/absent", path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(resolve_links(path("chain")).value(), path("dir/file"));
  EXPECT_EQ(resolve_links(path("dangling")).value(), path("dir/absent"));
  EXPECT_FALSE(resolve_links(path("loop")).ok());
  EXPECT_EQ(path_kind(path("dangling")).value(), PathKind::missing);
  EXPECT_EQ(path_kind(path("chain")).value(), PathKind::regular);
  EXPECT_EQ(path_kind(path("fifo")).value(), PathKind::other);
  EXPECT_EQ(path_kind("/dev/null").value(), PathKind::other);

  for (const char* link : {"chain", "dangling"}) {
    auto created = File::create_new(path(link));
    EXPECT_FALSE(created.ok()) << link;
    auto marker = create_marker_file(path(link));
    ASSERT_FALSE(marker.ok()) << link;
    EXPECT_EQ(marker.error().kind, ErrorKind::invalid_input) << marker.error().debug();
  }
  auto fifo_marker = create_marker_file(path("fifo"));
  ASSERT_FALSE(fifo_marker.ok());
  EXPECT_EQ(fifo_marker.error().kind, ErrorKind::invalid_input) << fifo_marker.error().debug();
  EXPECT_FALSE(exists(path("dir/absent")));
  EXPECT_EQ(read_file(path("dir/file")).value(), "kept");
}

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
