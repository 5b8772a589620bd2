/*
 * Checks the directory order, the entry search, the name rule and the choice between a database
 * entry and the mintty description. FakeSystem keeps the environment, paths and file contents in
 * memory and records reads and profile lookups, so the tests can also assert what was not asked
 * for. Tests that compare joined paths are built only outside Windows, where the separator is '/'.
 */
#include "harness/term/database.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "harness/term/test_entry.hpp"

namespace harness {
namespace {

// A file system of listed paths and file contents, and a user whose profile directory may be known.
// A listed path with no contents is a file that cannot be read; a special one is there but is no
// regular file (a FIFO, a device). Reading keeps to the probe's contract.
struct FakeSystem {
  // Looked up at the time of each call, so changes made after lookup() has returned still take
  // effect.
  std::map<std::string, std::string> env;
  // Decides what exists, for directories and files alike. A file needs an entry here and in
  // `files` to be readable; contents alone are reported as not found.
  std::set<std::string> paths;
  std::map<std::string, std::string> files;
  std::set<std::string> specials;
  std::optional<std::string> profile;
  // Counts the calls to profile_dir, to show that the profile is asked for only when it is needed.
  int profile_asks = 0;
  // Paths passed to read_file in order, including those whose read then failed.
  std::vector<std::string> reads;

  // Adds a file and every directory above it.
  void add_file(const std::string& path, std::string bytes) {
    files[path] = std::move(bytes);
    // Starts at 1 to skip the leading slash. For "/lib/terminfo/x/xterm" it adds "/lib",
    // "/lib/terminfo" and "/lib/terminfo/x"; the file itself follows after the loop.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      paths.insert(path.substr(0, slash));
    }
    paths.insert(path);
  }

  EnvLookup lookup() {
    // Refers to this object rather than copying it, so the FakeSystem has to outlive the lookup.
    // The probes below are bound in the same way.
    return [this](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
  }

  FileProbes probes() {
    FileProbes fs;
    fs.exists = [this](const std::string& path) { return paths.count(path) != 0; };
    fs.read_file = [this](const std::string& path, std::size_t limit) -> platform::Result<std::string> {
      // Recorded before any check, so that an empty list proves no read was even tried.
      reads.push_back(path);
      auto it = files.find(path);
      // These cases come first because they must look like a missing file. A size equal to the
      // limit is still accepted.
      if (specials.count(path) != 0 || (it != files.end() && it->second.size() > limit) || paths.count(path) == 0) {
        return platform::Error::custom(platform::ErrorKind::not_found, "no entry", path);
      }
      // What is left is a listed path without contents: the file is there but cannot be read, an
      // error that ends the search instead of moving it on.
      if (it == files.end()) return platform::Error::custom(platform::ErrorKind::permission_denied, "denied", path);
      return it->second;
    };
    fs.profile_dir = [this] {
      ++profile_asks;
      return profile;
    };
    return fs;
  }
};

// The directories that close the default search order, in that order.
const std::vector<std::string> kFixed = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                         "/boot/system/data/terminfo"};

// Its callers are compiled only outside Windows, hence maybe_unused.
[[maybe_unused]] std::vector<std::string> with_fixed(std::vector<std::string> first) {
  first.insert(first.end(), kFixed.begin(), kFixed.end());
  return first;
}

#ifndef _WIN32  // the expected paths are joined with the POSIX separator
TEST(TerminfoDirectories, SearchOrder) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::optional<std::string> profile;
    std::vector<std::string> expected;
  };
  // In "/a::/b:" both the middle and the last element are empty, so the default directory is
  // expected twice: duplicates are kept. The byte FF makes TERMINFO_DIRS fall back to the
  // defaults, but is passed on unchanged in TERMINFO.
  const Case cases[] = {
      {"defaults with the profile directory", {}, "/home/u", with_fixed({"/home/u/.terminfo"})},
      {"USERPROFILE before the profile directory", {{"USERPROFILE", "/users/p"}}, "/home/u",
       with_fixed({"/users/p/.terminfo"})},
      {"no home known", {}, std::nullopt, kFixed},
      {"TERMINFO first", {{"TERMINFO", "/ti"}}, "/home/u", with_fixed({"/ti", "/home/u/.terminfo"})},
      {"TERMINFO_DIRS replaces the defaults", {{"TERMINFO_DIRS", "/a::/b:"}}, "/home/u",
       {"/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}},
      {"TERMINFO then TERMINFO_DIRS", {{"TERMINFO", "/ti"}, {"TERMINFO_DIRS", "/a"}}, "/home/u", {"/ti", "/a"}},
      {"empty TERMINFO_DIRS", {{"TERMINFO_DIRS", ""}}, "/home/u", {"/usr/share/terminfo"}},
      {"TERMINFO_DIRS not UTF-8", {{"TERMINFO_DIRS", "/a\xff"}}, std::nullopt, kFixed},
      {"TERMINFO taken as it is", {{"TERMINFO", "rel/\xff"}}, std::nullopt, with_fixed({"rel/\xff"})},
  };
  for (const auto& c : cases) {
    FakeSystem sys;
    sys.env = c.env;
    sys.profile = c.profile;
    EXPECT_EQ(terminfo_directories(sys.lookup(), sys.probes()), c.expected) << c.what;
  }
}
#endif

// Only the number of calls is checked, not the paths, so this also holds where the separator
// differs.
TEST(TerminfoDirectories, ProfileDirectoryAskedOnlyWithoutUserprofile) {
  FakeSystem sys;
  sys.env["USERPROFILE"] = "/users/p";
  terminfo_directories(sys.lookup(), sys.probes());
  EXPECT_EQ(sys.profile_asks, 0);
  sys.env.clear();
  terminfo_directories(sys.lookup(), sys.probes());
  // Clearing the environment does not reset the counter, so 1 means that only the second call
  // asked.
  EXPECT_EQ(sys.profile_asks, 1);
}

#ifndef _WIN32  // the expected paths are joined with the POSIX separator
TEST(FindTerminfoEntry, FirstExistingDirectoryWithTheEntry) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> files;
    // Put into `paths` alone, without parents. With "/etc/terminfo" absent, the search passes that
    // directory by and does not try the file below it.
    std::vector<std::string> bare_paths;  // exist without their parent directories
    std::string expected;                 // empty: not found
  };
  // The hex directories are the code point of the first character: 'x' is 78, 'E' is 45, and the
  // two bytes C3 A9 form one character, e9. The case with "xterm-256color" shows that the file
  // name must match in full.
  const Case cases[] = {
      {"fixed order", "xterm", {"/usr/share/terminfo/x/xterm", "/lib/terminfo/x/xterm"}, {}, "/lib/terminfo/x/xterm"},
      {"home first", "xterm", {"/home/u/.terminfo/x/xterm", "/etc/terminfo/x/xterm"}, {},
       "/home/u/.terminfo/x/xterm"},
      {"hex directory", "xterm", {"/usr/share/terminfo/78/xterm"}, {}, "/usr/share/terminfo/78/xterm"},
      {"letter before hex in one directory", "xterm", {"/lib/terminfo/78/xterm", "/lib/terminfo/x/xterm"}, {},
       "/lib/terminfo/x/xterm"},
      {"hex in an earlier directory wins", "xterm", {"/etc/terminfo/78/xterm", "/lib/terminfo/x/xterm"}, {},
       "/etc/terminfo/78/xterm"},
      {"upper-case first letter", "Eterm", {"/lib/terminfo/45/Eterm"}, {}, "/lib/terminfo/45/Eterm"},
      {"non-ASCII first character", "\xc3\xa9t", {"/lib/terminfo/e9/\xc3\xa9t"}, {}, "/lib/terminfo/e9/\xc3\xa9t"},
      {"directory that does not exist is skipped", "xterm", {}, {"/etc/terminfo/x/xterm"}, ""},
      {"other names are not matches", "xterm", {"/lib/terminfo/x/xterm-256color"}, {}, ""},
      {"empty name", "", {"/lib/terminfo/x/xterm"}, {}, ""},
  };
  for (const auto& c : cases) {
    FakeSystem sys;
    sys.profile = "/home/u";
    // Empty contents are enough, since the search returns the bytes without parsing them.
    for (const auto& f : c.files) sys.add_file(f, "");
    for (const auto& p : c.bare_paths) sys.paths.insert(p);
    auto found = find_terminfo_entry(c.name, sys.lookup(), sys.probes());
    if (c.expected.empty()) {
      ASSERT_FALSE(found) << c.what << ": " << found.value().path;
      EXPECT_EQ(found.error().kind, platform::ErrorKind::not_found);
      EXPECT_EQ(found.error().message, "terminfo file not found");
    } else {
      ASSERT_TRUE(found) << c.what;
      EXPECT_EQ(found.value().path, c.expected) << c.what;
    }
  }
}
#endif

#ifndef _WIN32  // the expected paths are joined with the POSIX separator
// The list splits into "/nope", the default directory for the empty element, and "/mine". The
// first does not exist, and the default wins over "/mine" by its position although both hold the
// entry.
TEST(FindTerminfoEntry, TerminfoDirsElements) {
  FakeSystem sys;
  sys.env["TERMINFO_DIRS"] = "/nope::/mine";
  sys.add_file("/mine/d/dumb", "");
  sys.add_file("/usr/share/terminfo/d/dumb", "");
  auto found = find_terminfo_entry("dumb", sys.lookup(), sys.probes());
  ASSERT_TRUE(found);
  EXPECT_EQ(found.value().path, "/usr/share/terminfo/d/dumb");
}

// What is not a regular file of a bounded size is passed over as if missing; a file that is there but
// cannot be read ends the search.
TEST(FindTerminfoEntry, OnlyBoundedRegularFilesAreEntries) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> specials;
    std::vector<std::string> unreadable;
    std::string expected;  // empty: not found
    platform::ErrorKind kind = platform::ErrorKind::not_found;
  };
  // Exactly the limit, so it must be accepted; the case that adds one more byte must be passed
  // over.
  const std::string largest(kMaxTerminfoEntryBytes, 'x');
  const Case cases[] = {
      {"FIFO or device passed over", {{"/lib/terminfo/x/xterm", "entry"}}, {"/etc/terminfo/x/xterm"}, {},
       "/lib/terminfo/x/xterm"},
      {"special under the letter, file under the hex", {{"/etc/terminfo/78/xterm", "entry"}}, {"/etc/terminfo/x/xterm"},
       {}, "/etc/terminfo/78/xterm"},
      {"only specials", {}, {"/etc/terminfo/x/xterm", "/lib/terminfo/78/xterm"}, {}, ""},
      {"too large passed over", {{"/etc/terminfo/x/xterm", largest + "x"}, {"/lib/terminfo/x/xterm", "entry"}}, {}, {},
       "/lib/terminfo/x/xterm"},
      {"the largest entry", {{"/etc/terminfo/x/xterm", largest}}, {}, {}, "/etc/terminfo/x/xterm"},
      {"unreadable ends the search", {{"/lib/terminfo/x/xterm", "entry"}}, {}, {"/etc/terminfo/x/xterm"}, "",
       platform::ErrorKind::permission_denied},
  };
  // The files go in first, then the specials and unreadable paths, which may lie in a directory
  // that no file has created.
  for (const auto& c : cases) {
    FakeSystem sys;
    for (const auto& [path, bytes] : c.files) sys.add_file(path, bytes);
    for (const auto& path : c.specials) {
      // add_file creates the directories above, without which the search would skip them and never
      // reach the special file.
      sys.add_file(path, "");
      sys.specials.insert(path);
    }
    for (const auto& path : c.unreadable) {
      sys.add_file(path, "");
      // Taking away the contents but leaving the path listed is what makes the fake answer
      // permission_denied.
      sys.files.erase(path);
    }
    auto found = find_terminfo_entry("xterm", sys.lookup(), sys.probes());
    if (c.expected.empty()) {
      ASSERT_FALSE(found) << c.what << ": " << found.value().path;
      // The kind separates the two failures: not_found after passing over everything,
      // permission_denied when the search stopped at the unreadable file although a later
      // directory has a good one.
      EXPECT_EQ(found.error().kind, c.kind) << c.what;
    } else {
      ASSERT_TRUE(found) << c.what << ": " << found.error().debug();
      EXPECT_EQ(found.value().path, c.expected) << c.what;
      EXPECT_EQ(found.value().bytes, sys.files[c.expected]) << c.what;
    }
  }
}
#endif

// TERM is outside input: a value that is no plain name finds nothing and no file is even opened,
// wherever the terminfo directories are.
TEST(FindTerminfoEntry, HostileNamesNameNoEntry) {
  const char* const names[] = {
      "",          ".",        "..",        ".hidden",   "../../../../../dev/zero", "../x/xterm",
      "x/../../y", "/dev/zero", "xterm/",   "a\\b",     "..\\..\\x",            "x..y",
      "xterm..",   "C:\\x",    "\\\\srv\\x",
  };
  for (const char* name : names) {
    FakeSystem sys;
    sys.env["TERMINFO_DIRS"] = "/t";
    // Places a file just where a search without the name check would look, so that a miss comes
    // from the check and not from an absent file. For the empty name, name[0] is the terminating
    // zero, which is valid to read.
    sys.add_file(std::string("/t/") + name[0] + "/" + name, "entry");
    sys.add_file("/dev/zero", "");
    sys.paths.insert("/t");
    EXPECT_FALSE(is_terminfo_entry_name(name)) << name;
    auto found = find_terminfo_entry(name, sys.lookup(), sys.probes());
    ASSERT_FALSE(found) << name << ": " << found.value().path;
    EXPECT_EQ(found.error().message, "terminfo file not found") << name;
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(sys.reads.empty()) << name << " opened " << sys.reads.front();
    // The mintty description still stands in under mintty, as for any missing entry.
    sys.env["TERM"] = name;
    sys.env["MSYSCON"] = "mintty.exe";
    auto info = load_terminal_description(sys.lookup(), sys.probes());
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->names, std::vector<std::string>{"cygwin"}) << name;
  }
  // Dots within a name are allowed; only a leading dot or two in a row are refused. A character
  // outside ASCII is fine too.
  for (const char* name : {"xterm", "xterm-256color", "screen.xterm", "a.b", "\xc3\xa9t", "X"}) {
    EXPECT_TRUE(is_terminfo_entry_name(name)) << name;
  }
}

// Holds one database directory with three entries: a good one, one that does not parse and one
// that cannot be read. Each test sets the environment it needs and then calls load().
class LoadDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::EntryBuilder entry;
    entry.names = "xterm|fake xterm";
    entry.number("colors", 8).string("setaf", "\x1b[3%p1%dm").string("setab", "\x1b[4%p1%dm");
    sys_.add_file("/lib/terminfo/x/xterm", entry.bytes());
    sys_.add_file("/lib/terminfo/b/broken", "not terminfo");
    // Listed without contents, so reading it gives permission_denied. Its parent directory need
    // not be listed, since the search asks only whether "/lib/terminfo" exists.
    sys_.paths.insert("/lib/terminfo/u/unreadable");
  }

  // Reads the environment as it is at the call, so a test may change it between loads.
  std::optional<TermInfo> load() { return load_terminal_description(sys_.lookup(), sys_.probes()); }

  FakeSystem sys_;
};

#ifndef _WIN32  // the expected paths are joined with the POSIX separator
TEST_F(LoadDescription, EntryFromTheDatabase) {
  sys_.env["TERM"] = "xterm";
  // Set to show the order of preference: a database entry that reads wins over the mintty
  // description even under mintty.
  sys_.env["MSYSCON"] = "mintty.exe";
  auto info = load();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->names.at(0), "xterm");
}
#endif

// A missing, broken or unreadable entry ends in the same fallback, which needs MSYSCON to match
// exactly, so "mintty" and "MINTTY.EXE" give nothing. An empty TERM is valid UTF-8 and only fails
// the search, so it still gets the fallback; an unset or malformed TERM gives nothing even under
// mintty.
TEST_F(LoadDescription, MinttyWhenTheLookupOrReadingFails) {
  struct Case {
    std::optional<std::string> term;
    std::optional<std::string> msyscon;
    bool mintty;  // else nothing
  };
  const Case cases[] = {
      {"nosuch", "mintty.exe", true},     {"broken", "mintty.exe", true},  {"unreadable", "mintty.exe", true},
      {"", "mintty.exe", true},           {"nosuch", std::nullopt, false}, {"broken", "mintty", false},
      {"nosuch", "MINTTY.EXE", false},    {std::nullopt, "mintty.exe", false},
      {"xterm\xff", "mintty.exe", false},
  };
  for (const auto& c : cases) {
    // The fixture is shared by all the cases in this loop, so values from the one before have to
    // be cleared; the files stay.
    sys_.env.clear();
    if (c.term) sys_.env["TERM"] = *c.term;
    if (c.msyscon) sys_.env["MSYSCON"] = *c.msyscon;
    auto info = load();
    const std::string what = c.term.value_or("<unset>") + " / " + c.msyscon.value_or("<unset>");
    // Stops the test on a mismatch, so that `info` is not dereferenced below when it is empty.
    ASSERT_EQ(info.has_value(), c.mintty) << what;
    if (c.mintty) {
      EXPECT_EQ(info->names, std::vector<std::string>{"cygwin"}) << what;
    }
  }
}

// Pins the sequences that the fallback terminal sends. The setaf and setab strings differ only in
// the leading digit, 3 for foreground and 4 for background.
TEST(MinttyDescription, Contents) {
  const TermInfo info = mintty_description();
  EXPECT_EQ(info.number("colors"), 8u);
  EXPECT_EQ(*info.string("sgr0"), "\x1b[0m");
  EXPECT_EQ(*info.string("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(*info.string("setab"), "\x1b[4%p1%dm");
  EXPECT_TRUE(info.booleans.empty());
}

}  // namespace
}  // namespace harness
