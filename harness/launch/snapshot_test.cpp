/*
 * Runs snapshot comparison and redaction against real files in a temporary home, checking both the
 * failure texts and what lands on disk. Comparisons go through failure_of, which gives the message
 * of a raised failure or "(passed)", and `update` is passed explicitly, so the environment does
 * not decide the outcome. Registered patterns and the chosen snapshot directory belong to the
 * whole process, so a test that sets one clears it again.
 */
#include "harness/launch/snapshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/core/panic.hpp"
#include "harness/core/test_support.hpp"
#include "harness/launch/redaction_registry.hpp"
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
  // Names a file in a directory that SetUp does not create: the first update or write has to make
  // it.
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

TEST_F(Snapshots, RegisteredPatternsAreRedactedAfterTheHomeWhenComparingAndUpdating) {
  // The home is named ".tmp" and random characters: a pattern made before the home would break it.
  ASSERT_TRUE(redact_pattern("[NAME]", "\\.tmp\\w+"));
  ASSERT_TRUE(redact_pattern("[GIT-HASH]", "[0-9a-f]{40}"));
  ASSERT_TRUE(redact_pattern("[Y]", "y*"));  // an empty match replaces nothing
  const Redactions home(*dir_);
  const std::string hash(40, 'c');
  // The home goes first, then the patterns in order of registration. The 80 hash characters become
  // two placeholders because each search starts where the last match ended, and "yy" becomes one
  // [Y] while the empty matches of y* elsewhere add nothing.
  EXPECT_EQ(home.apply("commit " + hash + " in " + dir_->path() + "/.tmpother\nyy " + hash + hash + "\n"),
            "commit [GIT-HASH] in [HOME]/[NAME]\n[Y] [GIT-HASH][GIT-HASH]\n");
  const std::string file = path("log.snap");
  EXPECT_EQ(failure_of([&] { compare_snapshot("head " + hash + "\n", file, home, true, std::source_location::current()); }),
            "(passed)");
  EXPECT_EQ(dir_->read("snapshots/log.snap"), "head [GIT-HASH]\n");
  EXPECT_EQ(failure_of([&] {
              compare_snapshot("head " + std::string(40, '0') + "\n", file, home, false, std::source_location::current());
            }),
            "(passed)");
  // The registry is shared by the process: patterns left in it would alter the texts of later
  // tests.
  clear_redaction_patterns();
}

TEST_F(Snapshots, ARegisteredPatternThatDoesNotCompileFailsEachComparisonNamingWhereItWasRegistered) {
  const std::source_location registered = std::source_location::current();
  // Registration gives true even for a pattern that does not compile; the error is kept and raised
  // when a text is redacted.
  ASSERT_TRUE(redact_pattern("[ID]", "id(", registered));
  const std::string failure =
      failure_of([&] { compare_snapshot("x\n", path("x.snap"), {}, true, std::source_location::current()); });
  clear_redaction_patterns();
  // The '(' is byte 2 and the pattern ends at byte 3 with the group still open. Six spaces put the
  // caret under that place: two of indent, the quote and three characters.
  EXPECT_EQ(failure, "the redaction \"[ID]\" registered at " + std::string(registered.file_name()) + ":" +
                         std::to_string(registered.line()) +
                         " has a bad regular expression at byte 3: missing ')' to close the group opened at byte 2\n"
                         "  \"id(\"\n      ^");
  // Redaction comes before any writing, so even an update leaves no file.
  EXPECT_FALSE(platform::exists(path("x.snap")));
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

// What an update stores must compare equal to the same text afterwards, whatever its line ends: a
// CR LF sent through a Windows text-mode stream arrives as CR CR LF.
TEST_F(Snapshots, AnUpdatedSnapshotMatchesTheTextItWasWrittenFrom) {
  struct Row {
    const char* text;
    const char* stored;
  };
  // A run of CRs vanishes only right before an LF: in "a\rb\r\n\r" the first and last CR stay and
  // the middle one goes. Dropping just one CR from "\r\r\n" would store CR LF, which the next
  // reading folds again, and the comparison would fail.
  const Row rows[] = {
      {"a\r\r\nb\n", "a\nb\n"},       {"a\r\r\r\n", "a\n"},       {"a\rb\r\n\r", "a\rb\n\r"},
      {"\r\r\n\r\n\n", "\n\n\n"}, {"x\r\ry\n", "x\r\ry\n"}, {"", ""},
  };
  for (const Row& row : rows) {
    const std::string file = path("ends.snap");
    EXPECT_EQ(failure_of([&] { compare_snapshot(row.text, file, {}, true, std::source_location::current()); }),
              "(passed)");
    EXPECT_EQ(dir_->read("snapshots/ends.snap"), row.stored) << testing::PrintToString(row.text);
    EXPECT_EQ(failure_of([&] { compare_snapshot(row.text, file, {}, false, std::source_location::current()); }),
              "(passed)")
        << testing::PrintToString(row.text);
  }
  // A redaction that leaves a CR before an LF: the text is folded after it as well.
  EXPECT_EQ(Redactions().replace("ID", "").apply("a\rID\nb"), "a\nb");
}

// Rows of a table updating one snapshot at once: the file ends as one row's text, whole, and no
// temporary file is left beside it.
TEST_F(Snapshots, ParallelUpdatesLeaveOneWholeText) {
  constexpr int kWriters = 16;
  std::vector<std::string> texts;
  for (int k = 0; k < kWriters; ++k) {
    std::string text;
    // Each text runs to more than 60 KB, which gives the writers a chance to overlap.
    for (int line = 0; line < 4000; ++line) text += "row " + std::to_string(k) + " line " + std::to_string(line) + "\n";
    texts.push_back(std::move(text));
  }
  const std::string file = path("shared.snap");
  for (int round = 0; round < 5; ++round) {
    // Sized beforehand so that each thread assigns its own element and nothing is reallocated; the
    // strings are read only after every join.
    std::vector<std::string> failures(kWriters);
    std::vector<std::thread> writers;
    for (int k = 0; k < kWriters; ++k) {
      writers.emplace_back([&, k] {
        failures[k] = failure_of([&] { compare_snapshot(texts[k], file, {}, true, std::source_location::current()); });
      });
    }
    for (std::thread& writer : writers) writer.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "(passed)");
    const std::string stored = dir_->read("snapshots/shared.snap");
    EXPECT_NE(std::find(texts.begin(), texts.end(), stored), texts.end())
        << "round " << round << ": a mix of " << stored.size() << " bytes";
  }
  // Counts the directory's entries: the snapshot alone, with no temporary file left from the 80
  // updates.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(platform::join_path(dir_->path(), "snapshots")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(Snapshots, RedactionsHideTheHomeWhicheverSeparatorItIsPrintedWith) {
  const SandboxHome& home = *dir_;
  std::string backslashed = home.path();
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  Redactions redactions(home);
  redactions.replace("4711", "[ID]");
  EXPECT_EQ(redactions.apply("saved " + home.path() + "/notes (id 4711)\r\nalso " + backslashed + "\\x\n"),
            "saved [HOME]/notes (id [ID])\nalso [HOME]\\x\n");
  // An empty text would be found at every position without the search moving on, so replace()
  // ignores it.
  EXPECT_EQ(Redactions().replace("", "[NOTHING]").apply("abc"), "abc");
}

// However the base of the homes is spelt (through a link, with "//" or "/./", relative to the current
// directory), the working directory a CLI in the home prints is the home's path and is redacted.
TEST_F(Snapshots, TheHomeIsRedactedAsTheSystemSpellsIt) {
  namespace fs = std::filesystem;
  const std::string sep(1, platform::kPathSeparator);
  const std::string real = dir_->file("real");
  ASSERT_FALSE(platform::create_dir(real));
  std::vector<std::string> bases = {dir_->path() + sep + sep + "real", dir_->path() + sep + "." + sep + "real" + sep};
  // None when the current directory is on another drive.
  if (const std::string relative = fs::relative(real).string(); !relative.empty()) bases.push_back(relative);
  // Making a link can be refused, on Windows for want of a privilege; the error_code overload
  // reports that without throwing, and the case is left out.
  std::error_code error;
  fs::create_directory_symlink(real, dir_->file("link"), error);
  if (!error) bases.push_back(dir_->file("link"));
  for (const std::string& base : bases) {
    auto made = SandboxHome::create_in(base);
    ASSERT_TRUE(made.ok()) << made.error().debug();
    const SandboxHome& home = made.value();
    const std::string printed = fs::canonical(home.path()).string();  // what getcwd() tells a CLI in it
    // For the base "link" the system prints a path through "real", so a home that kept the
    // spelling it was given would not be found in the text.
    EXPECT_EQ(Redactions(home).apply("cwd: " + printed + sep + "notes\n"), "cwd: [HOME]" + sep + "notes\n") << base;
    EXPECT_TRUE(fs::path(home.path()).is_absolute()) << home.path();
  }
}

TEST(SnapshotPlace, BesideTheSourceOrUnderTheSourceRootOrWhereTheUserSaid) {
  const std::string sep(1, platform::kPathSeparator);
  // The source part keeps its own separators and only the added parts are joined with the
  // platform's. A path with a drive, as below, counts as absolute on every platform.
  EXPECT_EQ(snapshot_directory_beside("/src/tests/suite.cpp", ""), "/src/tests" + sep + "snapshots");
  EXPECT_EQ(snapshot_directory_beside("tests/suite.cpp", "/src"), "/src" + sep + "tests" + sep + "snapshots");
  EXPECT_EQ(snapshot_directory_beside("suite.cpp", "/src"), "/src" + sep + "snapshots");
  EXPECT_EQ(snapshot_directory_beside("C:\\src\\suite.cpp", ""), "C:\\src" + sep + "snapshots");
  EXPECT_FALSE(snapshot_directory_beside("suite.cpp", "").has_value());

  set_snapshot_directory("/chosen");
  EXPECT_EQ(snapshot_path("out", "", std::source_location::current()), "/chosen" + sep + "out.snap");
  // An empty directory undoes the choice, which would otherwise redirect later snapshots in this
  // process.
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
