// Tests of the file-system services, on every platform; fs_posix_test.cpp adds modes, symbolic links
// and TMPDIR.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/file.hpp"
#include "platform/fs.hpp"
#include "platform/fs_test_fixture.hpp"

namespace platform {
namespace {

// Runs the file-system calls against real files and checks both the outcome and the error kind.
// Each FsTest case works below its own fresh root_, so names such as "file" can recur without
// clashing. A Status holds an error only on failure, so ASSERT_FALSE around a call means it must
// succeed, while has_value() means it must fail. Setup steps use ASSERT, which ends the test at
// once, because later checks build on them. The JoinPath table touches no disk and needs no
// fixture.
TEST_F(FsTest, CreateDirRefusesExistingPathsAndMissingParents) {
  const std::string dir = path("private");
  ASSERT_FALSE(create_dir(dir));
  EXPECT_TRUE(exists(dir));
  EXPECT_FALSE(is_regular_file(dir));

  ASSERT_FALSE(write_file(path("file"), "x"));
  for (const std::string& existing : {dir, path("file")}) {
    Status status = create_dir(existing);
    ASSERT_TRUE(status.has_value()) << existing;
    EXPECT_EQ(status->kind, ErrorKind::already_exists);
    EXPECT_NE(status->context.find(existing), std::string::npos) << status->debug();
  }
  Status missing_parent = create_dir(join_path(path("no"), "such"));
  ASSERT_TRUE(missing_parent.has_value());
  EXPECT_EQ(missing_parent->kind, ErrorKind::not_found);
}

TEST_F(FsTest, CreateDirAllMakesParentsAndAcceptsExisting) {
  const std::string deep = path("a/b/c");
  ASSERT_FALSE(create_dir_all(deep));
  EXPECT_TRUE(exists(deep));
  EXPECT_FALSE(create_dir_all(deep));
  // A trailing separator on a directory that is already there must not turn success into an error.
  EXPECT_FALSE(create_dir_all(deep + "/"));
  EXPECT_FALSE(create_dir_all(path("a")));

  ASSERT_FALSE(write_file(path("file"), "x"));
  // Only an existing directory is acceptable. On Windows the attributes are looked up after the
  // failed creation, and a plain file there keeps the already_exists error.
  Status over_file = create_dir_all(path("file"));
  ASSERT_TRUE(over_file.has_value());
  EXPECT_EQ(over_file->kind, ErrorKind::already_exists);
  // A file stands where a parent is needed. Only failure is checked here, not its kind.
  EXPECT_TRUE(create_dir_all(path("file/below")).has_value());
}

TEST_F(FsTest, WriteFileCreatesAndTruncates) {
  const std::string file = path("data.json");
  // The explicit length keeps the embedded NUL: 21 characters, the NUL and 8 more make 30. Built
  // from the literal alone, the string would end at 21.
  ASSERT_FALSE(write_file(file, std::string("first, longer content\0with nul", 30)));
  EXPECT_EQ(read_file(file).value(), std::string("first, longer content\0with nul", 30));
  // Shorter than the first content, so leftover bytes would show if the file were not truncated.
  ASSERT_FALSE(write_file(file, "short"));
  EXPECT_EQ(read_file(file).value(), "short");
  ASSERT_FALSE(write_file(file, ""));
  EXPECT_EQ(read_file(file).value(), "");

  EXPECT_TRUE(write_file(path("missing/x"), "y").has_value());
  auto unreadable = read_file(path("absent"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind, ErrorKind::not_found);
}

TEST_F(FsTest, RemoveAllRemovesTreesAndFiles) {
  const std::string tree = path("tree");
  ASSERT_FALSE(create_dir_all(join_path(tree, join_path("sub", "deeper"))));
  ASSERT_FALSE(write_file(join_path(tree, "top.txt"), "1"));
  ASSERT_FALSE(write_file(join_path(tree, join_path("sub", join_path("deeper", "inner.txt"))), "2"));
  ASSERT_FALSE(create_dir(join_path(tree, "empty")));
  // The tree has files at the top and two levels down plus an empty directory, so the walk must
  // empty the deepest level before its parents can go.
  EXPECT_FALSE(remove_all(tree));
  EXPECT_FALSE(exists(tree));

  // A plain file, and a path that is not there.
  ASSERT_FALSE(write_file(path("file"), "x"));
  EXPECT_FALSE(remove_all(path("file")));
  EXPECT_FALSE(exists(path("file")));
  // A missing starting path is an error, unlike remove_marker_file, which accepts one.
  Status missing = remove_all(path("absent"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind, ErrorKind::not_found);
}

TEST_F(FsTest, ExistsAndIsRegularFile) {
  ASSERT_FALSE(write_file(path("file"), ""));
  EXPECT_TRUE(exists(path("file")));
  EXPECT_TRUE(is_regular_file(path("file")));
  EXPECT_TRUE(exists(root_));
  EXPECT_FALSE(is_regular_file(root_));
  EXPECT_FALSE(exists(path("absent")));
  EXPECT_FALSE(is_regular_file(path("absent")));
}

// The marker of a running program is removed only while it is the very file made for it, empty.
TEST_F(FsTest, AMarkerFileIsRemovedOnlyWhileItIsTheFileMade) {
  auto made = create_marker_file(path("marker"));
  ASSERT_TRUE(made.ok()) << made.error().debug();
  EXPECT_TRUE(is_regular_file(path("marker")));
  // The value from create_marker_file identifies the file itself, not its name. Removal needs both
  // a match and an empty file.
  EXPECT_FALSE(remove_marker_file(path("marker"), made.value()));
  EXPECT_FALSE(exists(path("marker")));
  // A marker that is already gone counts as removed, so a second call succeeds.
  EXPECT_FALSE(remove_marker_file(path("marker"), made.value()));

  // An empty file left by a killed run is taken.
  ASSERT_FALSE(write_file(path("stale"), ""));
  auto taken = create_marker_file(path("stale"));
  ASSERT_TRUE(taken.ok()) << taken.error().debug();
  EXPECT_FALSE(remove_marker_file(path("stale"), taken.value()));
  EXPECT_FALSE(exists(path("stale")));

  // Replaced meanwhile, or written into: left as it is.
  for (const std::string name : {"replaced", "written", "now_a_directory"}) {
    auto marker = create_marker_file(path(name));
    ASSERT_TRUE(marker.ok()) << marker.error().debug();
    if (name == "written") {
      // With data in it the file is no longer an empty marker, which is enough to refuse it
      // whatever its identity.
      ASSERT_FALSE(write_file(path(name), "data"));
    } else if (name == "replaced") {
      // Made while the marker still exists, so the two are surely different files.
      ASSERT_FALSE(write_file(path("other"), ""));
      // The newcomer is empty too, so only the identity can tell it from the marker.
      ASSERT_FALSE(replace_file(path("other"), path(name)));
    } else {
      // The marker has to go first, since create_dir fails on an existing path.
      ASSERT_FALSE(remove_all(path(name)));
      ASSERT_FALSE(create_dir(path(name)));
    }
    Status removed = remove_marker_file(path(name), marker.value());
    ASSERT_TRUE(removed.has_value()) << name;
    EXPECT_EQ(removed->kind, ErrorKind::already_exists) << removed->debug();
    EXPECT_TRUE(exists(path(name))) << name;
  }
}

TEST_F(FsTest, AMarkerFileIsNeverMadeOverSomethingElse) {
  ASSERT_FALSE(create_dir_all(join_path(path("dir"), "sub")));
  ASSERT_FALSE(write_file(path("data"), "data"));
  // Each case fails for its own reason: a directory is no regular file, a file with data must not
  // be taken over, and a missing parent is not created.
  const std::pair<std::string, ErrorKind> cases[] = {
      {path("dir"), ErrorKind::invalid_input},
      {path("data"), ErrorKind::already_exists},
      {join_path(path("absent"), "marker"), ErrorKind::not_found},
  };
  for (const auto& [where, kind] : cases) {
    auto made = create_marker_file(where);
    ASSERT_FALSE(made.ok()) << where;
    EXPECT_EQ(made.error().kind, kind) << made.error().debug();
  }
  // The refused calls must have left everything as it was, the data untruncated and the absent
  // parent still absent.
  EXPECT_TRUE(exists(join_path(path("dir"), "sub")));
  EXPECT_EQ(read_file(path("data")).value(), "data");
  EXPECT_FALSE(exists(path("absent")));
}

TEST_F(FsTest, PathKindAndFilesCreatedNew) {
  ASSERT_FALSE(write_file(path("file"), "x"));
  ASSERT_FALSE(create_dir(path("dir")));
  EXPECT_EQ(path_kind(path("file")).value(), PathKind::regular);
  EXPECT_EQ(path_kind(path("dir")).value(), PathKind::directory);
  EXPECT_EQ(path_kind(path("absent")).value(), PathKind::missing);
  // A missing parent also gives the kind missing, not an error.
  EXPECT_EQ(path_kind(join_path(path("absent"), "below")).value(), PathKind::missing);
  // A path that is not a link comes back unchanged.
  EXPECT_EQ(resolve_links(path("file")).value(), path("file"));

  auto fresh = File::create_new(path("fresh"));
  ASSERT_TRUE(fresh.ok()) << fresh.error().debug();
  EXPECT_FALSE(fresh.value().write_all("new"));
  // Reset before the path is read back and later removed, so neither step runs while this File is
  // still in use.
  fresh.value().reset();
  EXPECT_EQ(read_file(path("fresh")).value(), "new");
  for (const std::string& existing : {path("file"), path("dir")}) {
    auto again = File::create_new(existing);
    ASSERT_FALSE(again.ok()) << existing;
    EXPECT_EQ(again.error().kind, ErrorKind::already_exists) << again.error().debug();
  }
  // The refused create_new must not have truncated the file it found.
  EXPECT_EQ(read_file(path("file")).value(), "x");
  EXPECT_FALSE(remove_file(path("fresh")));
  EXPECT_FALSE(exists(path("fresh")));
  // remove_file refuses even an empty directory; remove_all is the call that takes one.
  EXPECT_TRUE(remove_file(path("dir")).has_value());
  EXPECT_TRUE(exists(path("dir")));
}

TEST_F(FsTest, TempDirIsAbsoluteAndExists) {
  auto dir = temp_dir();
  ASSERT_TRUE(dir.ok()) << dir.error().debug();
  const std::string& text = dir.value();
  if (kPathSeparator == '/') {
    EXPECT_EQ(text.front(), '/') << text;
  } else {
    // A drive path (C:\...) or a UNC path (\\server\share\...).
    EXPECT_TRUE((text.size() > 2 && text[1] == ':' && text[2] == '\\') || text.rfind("\\\\", 0) == 0) << text;
  }
  EXPECT_TRUE(exists(text));
}

// Where the separators differ, so does the expectation: the rule is the same.
TEST(JoinPath, Table) {
  const std::string s(1, kPathSeparator);
  EXPECT_EQ(join_path("base", "x"), "base" + s + "x");
  // A base that already ends in a separator gets no second one.
  EXPECT_EQ(join_path("base" + s, "x"), "base" + s + "x");
  EXPECT_EQ(join_path(s, "x"), s + "x");
  // An empty base adds no separator, otherwise a relative name would turn into one at the root.
  EXPECT_EQ(join_path("", "x"), "x");
  // Separators inside the name are kept as given, so on Windows the result mixes both:
  // a\.claude/settings.json.
  EXPECT_EQ(join_path("a", ".claude/settings.json"), "a" + s + ".claude/settings.json");
  EXPECT_EQ(kPathSeparator == '/' || kPathSeparator == '\\', true);
}

}  // namespace
}  // namespace platform
