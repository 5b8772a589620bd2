#include "harness/launch/snapshot.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness/core/panic.hpp"
#include "harness/core/test_support.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

using fixtures::failure_of;

class Snapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = SandboxHome::create();
    ASSERT_TRUE(made.ok()) << made.error().debug();
    dir_ = std::move(made.value());
  }
  std::string path(std::string_view name) const {
    return platform::join_path(platform::join_path(dir_->path(), "snapshots"), name);
  }
  std::optional<SandboxHome> dir_;
};

TEST_F(Snapshots, AMissingSnapshotFailsWithItsPathAndAnUpdateWritesIt) {
  const std::string file = path("listing.snap");
  EXPECT_EQ(failure_of([&] { compare_snapshot("a\r\nb\n", file, {}, false, std::source_location::current()); }),
            "snapshot " + file + " does not exist\n  run with UPDATE_SNAPSHOTS=1 to write it from this text:\n"
            "  text: \"a\\nb\\n\"");
  EXPECT_EQ(failure_of([&] { compare_snapshot("a\r\nb\n", file, {}, true, std::source_location::current()); }),
            "(passed)");
  EXPECT_EQ(dir_->read("snapshots/listing.snap"), "a\nb\n");  // line ends kept as LF
  EXPECT_EQ(failure_of([&] { compare_snapshot("a\nb\n", file, {}, false, std::source_location::current()); }),
            "(passed)");
}

TEST_F(Snapshots, ADifferenceShowsALineDiffAndHowToAccept) {
  dir_->write("snapshots/list.snap", "1. milk\r\n2. tea\r\n");  // a checkout that turned LF into CR LF
  EXPECT_EQ(failure_of([&] { compare_snapshot("1. milk\n2. tea\n", path("list.snap"), {}, false,
                                              std::source_location::current()); }),
            "(passed)");
  EXPECT_EQ(failure_of([&] { compare_snapshot("1. milk\n2. coffee\n", path("list.snap"), {}, false,
                                              std::source_location::current()); }),
            "the text differs from snapshot " + path("list.snap") +
                "\n  diff (- snapshot, + text):\n"
                "      \"1. milk\\n\"\n"
                "    - \"2. tea\\n\"\n"
                "    + \"2. coffee\\n\"\n"
                "  run with UPDATE_SNAPSHOTS=1 to accept the new text");
}

TEST_F(Snapshots, RedactionsHideTheHomeWhicheverSeparatorItIsPrintedWith) {
  const SandboxHome& home = *dir_;
  std::string backslashed = home.path();
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  Redactions redactions(home);
  redactions.replace("4711", "[ID]");
  EXPECT_EQ(redactions.apply("saved " + home.path() + "/notes (id 4711)\r\nalso " + backslashed + "\\x\n"),
            "saved [HOME]/notes (id [ID])\nalso [HOME]\\x\n");
  EXPECT_EQ(Redactions().replace("", "[NOTHING]").apply("abc"), "abc");
}

TEST(SnapshotPlace, BesideTheSourceOrUnderTheSourceRootOrWhereTheUserSaid) {
  const std::string sep(1, platform::kPathSeparator);
  EXPECT_EQ(snapshot_directory_beside("/src/tests/suite.cpp", ""), "/src/tests" + sep + "snapshots");
  EXPECT_EQ(snapshot_directory_beside("tests/suite.cpp", "/src"), "/src" + sep + "tests" + sep + "snapshots");
  EXPECT_EQ(snapshot_directory_beside("suite.cpp", "/src"), "/src" + sep + "snapshots");
  EXPECT_EQ(snapshot_directory_beside("C:\\src\\suite.cpp", ""), "C:\\src" + sep + "snapshots");
  EXPECT_FALSE(snapshot_directory_beside("suite.cpp", "").has_value());

  set_snapshot_directory("/chosen");
  EXPECT_EQ(snapshot_path("out", "", std::source_location::current()), "/chosen" + sep + "out.snap");
  set_snapshot_directory("");
  for (const char* bad : {"", ".hidden", "a/b", "a b", "..", "x\n"}) {
    EXPECT_NE(failure_of([&] { (void)snapshot_path(bad, "/src", std::source_location::current()); })
                  .find("is not a plain file name"),
              std::string::npos)
        << bad;
  }
}

}  // namespace
}  // namespace harness
