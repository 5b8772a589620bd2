#include "tests/tav_command.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/fs.hpp"
#include "harness/launch/launch_spec.hpp"
#include "harness/launch/sandbox.hpp"

namespace suite {
namespace {

// The scenarios' own form of a status, apart from the harness's checks.
TEST(RenderStatus, ExitCodesInUnsignedDecimalAndSignalsByName) {
  struct Case {
    ExitStatus status;
    const char* text;
  };
  // In render_status a present signal hides the code, which is why the signal rows can carry code
  // 0. The large codes guard the unsigned form: 4294967295 would read -1 if it passed through a
  // signed 32-bit integer. Signal 200 has no name, so the colon and name are left out.
  const Case cases[] = {
      {{0, std::nullopt}, "ExitStatus(ExitStatus(0))"},
      {{1, std::nullopt}, "ExitStatus(ExitStatus(1))"},
      {{2147483647u, std::nullopt}, "ExitStatus(ExitStatus(2147483647))"},
      {{2147483648u, std::nullopt}, "ExitStatus(ExitStatus(2147483648))"},
      {{0xC0000005u, std::nullopt}, "ExitStatus(ExitStatus(3221225477))"},
      {{4294967295u, std::nullopt}, "ExitStatus(ExitStatus(4294967295))"},
#ifndef _WIN32  // Windows has no signal names
      {{0, 9}, "ExitStatus(ExitStatus(signal 9: SIGKILL))"},
      {{0, 6}, "ExitStatus(ExitStatus(signal 6: SIGABRT))"},
#endif
      {{0, 200}, "ExitStatus(ExitStatus(signal 200))"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_status(c.status), c.text);
}

TEST(Contains, IsAnExactCaseSensitiveByteSearch) {
  EXPECT_TRUE(contains("", ""));
  EXPECT_TRUE(contains("anything", ""));
  EXPECT_TRUE(contains("x NEW-ALARM-SCHEDULED id=1\n", "NEW-ALARM-SCHEDULED"));
  // The scenarios search text that went through decode_lossy, so a replacement character (these
  // three bytes in UTF-8) may touch the token; the match needs no word boundary.
  EXPECT_TRUE(contains("\xEF\xBF\xBD" "NEW-ALARM-SCHEDULED", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("new-alarm-scheduled", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("NEW-ALARM-SCHEDULE", "NEW-ALARM-SCHEDULED"));
  // A single space inside the token is enough to break the match, since nothing is normalised.
  EXPECT_FALSE(contains("NEW-ALARM- SCHEDULED", "NEW-ALARM-SCHEDULED"));
  EXPECT_FALSE(contains("", "x"));
}

TEST(SettingsText, AnOrdinaryPathIsInsertedAsItIs) {
  // The path is 21 bytes long, so the size check below comes to 15 + 10 + 19 + 2 * 21 = 86.
  const std::string text = settings_text("/work/build-suite/tav");
  EXPECT_EQ(text, R"({"env":{"TAV":"/work/build-suite/tav","LIVE":"/work/build-suite/tav live"},"hooks":{}})");
  // 15 bytes before the first path, 10 between, 19 after.
  EXPECT_EQ(text.size(), 15 + 10 + 19 + 2 * std::string("/work/build-suite/tav").size());
  // Bytes above 0x7F pass through unchanged: JSON may hold UTF-8 directly, so only quotes,
  // backslashes and control characters matter to the escaping.
  const std::string utf8 = "/home/j\xC3\xB6rg/b\xC3\xBCild/tav";
  EXPECT_EQ(settings_path_text(utf8), utf8);
}

TEST(SettingsText, BackslashesBecomeSlashesInBothPlaces) {
  EXPECT_EQ(settings_text("X:\\dir\\tav.exe"), R"({"env":{"TAV":"X:/dir/tav.exe","LIVE":"X:/dir/tav.exe live"},"hooks":{}})");
  EXPECT_EQ(settings_path_text("\\\\server\\share\\tav.exe"), "//server/share/tav.exe");
}

TEST(SettingsText, QuotesAndControlCharactersAreEscapedForJson) {
  EXPECT_EQ(settings_path_text("/odd \"dir\"/tav"), "/odd \\\"dir\\\"/tav");
  // The literal is split after \x1f because a hex escape takes in every hex digit that follows,
  // and the `d` would become part of it.
  EXPECT_EQ(settings_path_text(std::string("/a\nb\tc\x1f" "d\x7f/tav")), "/a\\nb\\tc\\u001fd\\u007f/tav");
  // A backslash before a quote: the backslash rule runs first, so no stray escape appears.
  EXPECT_EQ(settings_path_text("C:\\\"x"), "C:/\\\"x");
}

// The recorded CLI is the built one, named as this platform names files: a cross build for Windows
// records X:/dir/tav.exe, never the path of the machine that built it.
TEST(TavBuildPath, IsTheBuiltCliAsThisPlatformSeesIt) {
  const std::string path(tav_build_path());
  // The separator tells the two path forms apart at run time, so one test body serves both
  // platforms.
  if (platform::kPathSeparator == '/') {
    EXPECT_EQ(path.front(), '/') << path;
  } else {
    // Has to stop the test on a short path, because the next check reads path[2].
    ASSERT_GE(path.size(), 3u) << path;
    // std::isalpha is undefined for negative values other than EOF, hence the cast for bytes above
    // 0x7F where char is signed.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '/') << path;
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
  }
  // Looks at the real file system, so the CLI must have been built before this test runs.
  EXPECT_TRUE(platform::is_regular_file(path)) << path;
}

TEST(SeedHome, WritesTheExactLayoutAndLeavesOtherFilesAlone) {
  auto home = SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string& root = home.value().path();
  // A platform::Status holds a value only on error, so ASSERT_FALSE here means that the write
  // succeeded. The file is put in before the seeding, as the message-file scenario does, to show
  // that seeding leaves it alone.
  ASSERT_FALSE(platform::write_file(platform::join_path(root, "msg.txt"), "reminder from file\n"));
  ASSERT_FALSE(seed_home(root, "/built/tav"));

  const std::string claude = platform::join_path(root, ".claude");
  EXPECT_EQ(platform::read_file(platform::join_path(claude, "settings.json")).value(), settings_text("/built/tav"));
  const auto ids = platform::read_file(platform::join_path(claude, "LIVE_AGENT_IDS.json")).value();
  EXPECT_EQ(ids, R"({"ids":[],"last_used":""})");
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_TRUE(std::filesystem::is_empty(platform::join_path(root, "spt")));
  EXPECT_EQ(platform::read_file(platform::join_path(root, "msg.txt")).value(), "reminder from file\n");

  std::set<std::string> entries;
  // Paths are taken relative to the home and with forward slashes, so the expected set is the same
  // on each platform.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    entries.insert(std::filesystem::relative(entry.path(), root).generic_string());
  // Comparing the whole set also catches an entry that seeding should not have added.
  EXPECT_EQ(entries, (std::set<std::string>{".claude", ".claude/settings.json", ".claude/LIVE_AGENT_IDS.json",
                                            "spt", "msg.txt"}));

  // Seeding again replaces the files.
  ASSERT_FALSE(seed_home(root, "/other/tav"));
  EXPECT_EQ(platform::read_file(platform::join_path(claude, "settings.json")).value(), settings_text("/other/tav"));
}

TEST(SeedHome, StopsAtTheFirstError) {
  auto home = SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string& root = home.value().path();
  // A regular file named .claude makes the first step of seed_home, creating that directory, fail.
  // The spt directory is the last step, so its absence below shows that the later steps were
  // skipped.
  ASSERT_FALSE(platform::write_file(platform::join_path(root, ".claude"), "a file in the way"));
  const auto status = seed_home(root, "/built/tav");
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(platform::exists(platform::join_path(root, "spt")));
}

// A home removed while its case was still seeding (the shutdown after an early stop) stays removed:
// the seeding fails rather than create the home again.
TEST(SeedHome, NeverRecreatesARemovedHome) {
  auto home = SandboxHome::create();
  ASSERT_TRUE(home.ok());
  // A copy, not a reference as in the tests above, because the path is still needed after reset()
  // has given up the home.
  const std::string root = home.value().path();
  home.value().reset();
  const auto status = seed_home(root, "/built/tav");
  ASSERT_TRUE(status.has_value());
  // The kind is checked too, so that a failure for some other reason does not pass for the missing
  // home.
  EXPECT_EQ(status->kind, platform::ErrorKind::not_found) << status->debug();
  EXPECT_FALSE(platform::exists(root));
}

TEST(RunnerVariable, IsTheTripleUpperCasedWithUnderscores) {
  // Only '-' and lower-case letters change; the digits and the underscore already in x86_64 stay
  // as they are.
  EXPECT_EQ(runner_variable_name("x86_64-unknown-linux-gnu"), "BUILD_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER");
  EXPECT_EQ(runner_variable_name("x86_64-pc-windows-msvc"), "BUILD_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER");
  EXPECT_EQ(runner_variable_name("aarch64-unknown-linux-gnu"), "BUILD_TARGET_AARCH64_UNKNOWN_LINUX_GNU_RUNNER");
  // These are the four triples that tav_command.cpp can choose at compile time; a target added
  // there has to be added here as well.
  const std::set<std::string_view> known = {"x86_64-unknown-linux-gnu", "aarch64-unknown-linux-gnu",
                                            "x86_64-pc-windows-msvc", "x86_64-pc-windows-gnu"};
  EXPECT_TRUE(known.count(target_triple())) << target_triple();
}

TEST(SplitRunner, SplitsAtEverySingleSpace) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(split_runner("wine"), (Words{"wine"}));
  EXPECT_EQ(split_runner("qemu-aarch64 -L /usr/aarch64-linux-gnu"), (Words{"qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"}));
  // The spaces sit at offsets 1 and 2. The first ends "a" and moves the start to 2, where the
  // second is found at once, giving an empty word; the rest is "b". Since the rest is appended
  // even when no space is left, the result has at least one word, and make_tav_launch relies on
  // that when it takes front().
  EXPECT_EQ(split_runner("a  b"), (Words{"a", "", "b"}));
  EXPECT_EQ(split_runner("a "), (Words{"a", ""}));
  EXPECT_EQ(split_runner(""), (Words{""}));
}

TEST(MakeTavLaunch, SetsTheOverridesInOrderAndPutsTheRunnerFirst) {
  const std::string home = "/tmp/.tmpAbC123";
  // Compared as a vector, so the order of the overrides counts, not just their presence.
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"HOME", home}, {"USERPROFILE", home}, {"SPT_HOME", platform::join_path(home, "spt")}};

  const LaunchCommand plain = make_tav_launch("/b/tav", std::nullopt, home);
  EXPECT_EQ(launch_spec(plain).program, "/b/tav");
  EXPECT_TRUE(launch_spec(plain).args.empty());
  EXPECT_EQ(launch_spec(plain).env_overrides, overrides);
  EXPECT_FALSE(launch_spec(plain).stdin_bytes.has_value());

  // The runner splits into "qemu", "-L" and "/sys": the first word becomes the program, the others
  // its leading arguments, and the CLI path comes last.
  const LaunchCommand wrapped = make_tav_launch("/b/tav", "qemu -L /sys", home);
  EXPECT_EQ(launch_spec(wrapped).program, "qemu");
  EXPECT_EQ(launch_spec(wrapped).args, (std::vector<std::string>{"-L", "/sys", "/b/tav"}));
  EXPECT_EQ(launch_spec(wrapped).env_overrides, overrides);

  // A bare name means the file in the current directory, never a program of that name on PATH.
  const std::string here = platform::join_path(".", "tav");
  EXPECT_EQ(launch_spec(make_tav_launch("tav", std::nullopt, home)).program, here);
  // Only the CLI path gets the "./" prefix; the runner keeps its bare name and may still be found
  // on PATH.
  EXPECT_EQ(launch_spec(make_tav_launch("tav", "qemu", home)).args, (std::vector<std::string>{here}));
  EXPECT_EQ(launch_spec(make_tav_launch("sub/tav", std::nullopt, home)).program, "sub/tav");
}

// exists() that knows a fixed set of paths and records what it was asked.
struct KnownPaths {
  std::set<std::string> present;
  // A pointer, because std::function keeps its own copy of the callable: the copies all record
  // into the caller's vector, which must outlive them. It also lets the const call operator
  // append.
  std::vector<std::string>* asked;
  bool operator()(const std::string& path) const {
    asked->push_back(path);
    return present.count(path) > 0;
  }
};

// The program's own path as the lookup asks for it.
std::function<std::optional<std::string>()> own_path(std::optional<std::string> path) {
  // Captured by value, since the parameter is gone by the time the returned function is called.
  return [path] { return path; };
}

TEST(LocateCli, TheVariableWinsEvenWhenEmpty) {
  std::vector<std::string> asked;
  // A CLI is also present beside the program, so a lookup that passed over the variable would
  // return /b/tav and be noticed.
  const KnownPaths beside{{"/b/tav"}, &asked};
  int own_path_asked = 0;
  const auto counted = [&own_path_asked]() -> std::optional<std::string> {
    ++own_path_asked;
    return "/b/pellimo";
  };
  EXPECT_EQ(locate_cli({{"BUILT_BIN_tav", "/x/tav"}}, counted, beside).path, "/x/tav");
  // An optional without a value compares unequal to any string, so the lookup must have set a path
  // here.
  EXPECT_EQ(locate_cli({{"BUILT_BIN_tav", ""}}, counted, beside).path, "");
  EXPECT_TRUE(asked.empty());
  // Asking for the own path costs a system call in tav_command, so the variable has to settle the
  // lookup before that.
  EXPECT_EQ(own_path_asked, 0);
}

// The CLI's file beside `dir`, spelled as this platform joins it.
std::string tav_in(const std::string& dir) {
#ifdef _WIN32
  return platform::join_path(dir, "tav.exe");
#else
  return platform::join_path(dir, "tav");
#endif
}

TEST(LocateCli, LooksBesideTheProgramWithTheDepsRule) {
  struct Case {
    std::optional<std::string> exe;
    std::set<std::string> present;
    std::optional<std::string> found;
  };
  // A parent directory named exactly "deps" is replaced by its own parent: /b/deps/pellimo looks
  // in /b, even when a CLI lies in /b/deps, and /deps/pellimo looks in the root. A name that
  // merely ends in "deps" is left alone. The last row has no own path, so there is no directory to
  // look in.
  const Case cases[] = {
      {"/b/pellimo", {tav_in("/b")}, tav_in("/b")},
      {"/b/deps/pellimo", {tav_in("/b"), tav_in("/b/deps")}, tav_in("/b")},
      {"/b/deps/pellimo", {tav_in("/b/deps")}, std::nullopt},
      {"/b/notdeps/pellimo", {tav_in("/b/notdeps")}, tav_in("/b/notdeps")},
      {"/deps/pellimo", {tav_in("/")}, tav_in("/")},
      {"/b/pellimo", {}, std::nullopt},
      {std::nullopt, {tav_in("/b")}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const CliLookup lookup = locate_cli({{"PATH", "/bin"}}, own_path(c.exe), KnownPaths{c.present, &asked});
    EXPECT_EQ(lookup.path, c.found) << c.exe.value_or("<none>");
    // Path and failure exclude each other: the message is empty exactly when a path was found.
    EXPECT_EQ(lookup.failure.empty(), c.found.has_value());
  }
}

TEST(LocateCli, TheFailureSaysTheVariableIsUnsetAndHelps) {
  std::vector<std::string> asked;
  const KnownPaths nothing{{}, &asked};

  const CliLookup none = locate_cli({{"PATH", "/bin"}}, own_path("/b/pellimo"), nothing);
  EXPECT_EQ(none.failure,
            "BUILT_BIN_tav is unset, and no tav executable was found beside the test program\n"
            "help: this lookup works only when the program runs as an integration test from the build, "
            "which sets BUILT_BIN_tav");

  // With other BUILT_BIN_ variables set, the help line lists their names instead. They come out
  // sorted although zed precedes alpha in the environment, and the entry with nothing after the
  // prefix is left out.
  const CliLookup others =
      locate_cli({{"BUILT_BIN_zed", "/z"}, {"PATH", "/bin"}, {"BUILT_BIN_alpha", "/a"}, {"BUILT_BIN_", "/e"}},
                 own_path("/b/pellimo"), nothing);
  EXPECT_EQ(others.failure,
            "BUILT_BIN_tav is unset, and no tav executable was found beside the test program\n"
            "help: the build announces only these programs: \"alpha\", \"zed\"");
}

TEST(LocateCli, NamesCompareAsThePlatformDoes) {
  std::vector<std::string> asked;
  const CliLookup lookup = locate_cli({{"BUILT_BIN_TAV", "/x/tav"}}, own_path(std::nullopt), KnownPaths{{}, &asked});
  // Where names are case-sensitive, BUILT_BIN_TAV is a different variable and only appears in the
  // help line as a program called "TAV". On Windows it equals BUILT_BIN_tav and supplies the path.
  if (platform::kPathSeparator == '/') {
    EXPECT_FALSE(lookup.path.has_value());
    EXPECT_NE(lookup.failure.find("\"TAV\""), std::string::npos) << lookup.failure;
  } else {
    EXPECT_EQ(lookup.path, "/x/tav");
  }
}

}  // namespace
}  // namespace suite
