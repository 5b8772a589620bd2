// Tests of the command runner against platform_test_child.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/wait.h>
#endif

#include "platform/children.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/pid.hpp"
#include "platform/process.hpp"
#include "platform/process_os.hpp"
#include "platform/random.hpp"
#include "testsupport/e2e.hpp"

namespace platform {
namespace {

std::string child_path() {
  auto path = get_env("PLATFORM_TEST_CHILD");
  return path ? *path : std::string();
}

class RunProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    child_ = child_path();
    ASSERT_FALSE(child_.empty()) << "PLATFORM_TEST_CHILD is not set (run through ctest)";
  }

  LaunchSpec spec(std::vector<std::string> args) const {
    LaunchSpec s;
    s.program = child_;
    s.args = std::move(args);
    return s;
  }

  ProcessOutput run(const LaunchSpec& s) const {
    auto result = run_process(s);
    EXPECT_TRUE(result.ok()) << result.error().debug();
    return result.ok() ? result.value() : ProcessOutput{};
  }

  std::string child_;
};

std::vector<std::string> split_at_nul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(bytes.substr(start, end - start));
  }
  return parts;
}

TEST_F(RunProcess, ArgumentsArriveIntact) {
  const std::vector<std::string> args = {
      "plain", "with space", "", "tab\there", "quote\"d", "back\\slash\\", "-", "--flag=x", "ünï"};
  std::vector<std::string> full = {"argv"};
  full.insert(full.end(), args.begin(), args.end());
  ProcessOutput out = run(spec(full));
  EXPECT_TRUE(out.success());
  EXPECT_EQ(split_at_nul(out.stdout_bytes), args);
  EXPECT_EQ(out.stderr_bytes, "");
}

TEST_F(RunProcess, StdinBytesArriveExactly) {
  LaunchSpec s = spec({"echo"});
  s.stdin_bytes = std::string("line one\nline two\r\n\0binary\xff", 28);
  ProcessOutput out = run(s);
  EXPECT_TRUE(out.success());
  EXPECT_EQ(out.stdout_bytes, *s.stdin_bytes);
}

TEST_F(RunProcess, NoStdinGivesEmptyClosedInput) {
  // A child reading to end of file would hang here if its input were left open.
  ProcessOutput out = run(spec({"echo"}));
  EXPECT_TRUE(out.success());
  EXPECT_EQ(out.stdout_bytes, "");
}

TEST_F(RunProcess, LargeInputEchoedWhileWriting) {
  // 8 MiB through the child and back: writing all input before reading would deadlock once both
  // pipe buffers are full.
  std::string input(8 << 20, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 4096);
  LaunchSpec s = spec({"echo"});
  s.stdin_bytes = input;
  ProcessOutput out = run(s);
  EXPECT_TRUE(out.success());
  EXPECT_TRUE(out.stdout_bytes == input) << "echoed " << out.stdout_bytes.size() << " bytes";
}

TEST_F(RunProcess, LargeOutputOnBothStreams) {
  ProcessOutput out = run(spec({"flood", "8"}));
  EXPECT_TRUE(out.success());
  EXPECT_EQ(out.stdout_bytes.size(), 8u << 20);
  EXPECT_EQ(out.stderr_bytes.size(), 8u << 20);
  EXPECT_EQ(out.stdout_bytes.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(out.stderr_bytes.find_first_not_of('e'), std::string::npos);
}

TEST_F(RunProcess, ChildThatIgnoresLargeInputStillCompletes) {
  // The writer meets a closed pipe; that must neither fail the run nor kill us with SIGPIPE.
  LaunchSpec s = spec({"noread"});
  s.stdin_bytes = std::string(16 << 20, 'x');
  ProcessOutput out = run(s);
  EXPECT_TRUE(out.success());
  EXPECT_EQ(out.stdout_bytes, "");
}

TEST_F(RunProcess, ExitCodes) {
  for (int code : {0, 1, 2, 42, 255}) {
    ProcessOutput out = run(spec({"exit", std::to_string(code)}));
    EXPECT_EQ(out.code, static_cast<std::uint32_t>(code));
    EXPECT_FALSE(out.signal.has_value());
    EXPECT_EQ(out.success(), code == 0);
  }
}

#ifndef _WIN32
TEST_F(RunProcess, SignalDeathIsReportedAndNeverSuccess) {
  ProcessOutput out = run(spec({"signal"}));
  ASSERT_TRUE(out.signal.has_value());
  EXPECT_EQ(*out.signal, SIGTERM);
  EXPECT_EQ(out.code, 0u);
  EXPECT_FALSE(out.success());
}

TEST_F(RunProcess, ChildGetsDefaultSigpipeAlthoughWeIgnoreIt) {
  ProcessOutput out = run(spec({"sigpipe"}));
  EXPECT_EQ(out.stdout_bytes, "default");
}

// A group of its own, so that a signal to our group (a terminal's Ctrl-C) never reaches it.
TEST_F(RunProcess, ChildLeadsAProcessGroupOfItsOwn) {
  EXPECT_EQ(run(spec({"group"})).stdout_bytes, "leader");
}
#endif

// Each stream of a launch is served while the others wait: a child that fills one pipe before it
// touches another (its error output before its input, its error output after closing its output),
// or that never reads its input, or is ended at its limit while the input is still being written.
TEST_F(RunProcess, EveryStreamIsServedWhileTheOthersWait) {
  struct Row {
    std::vector<std::string> args;
    std::size_t input_mib;
    std::optional<std::chrono::nanoseconds> limit;
    std::size_t stdout_size;  // of the input echoed, or of 'o's
    std::string stdout_start;
    std::size_t stderr_mib;
  };
  const Row rows[] = {
      {{"errfirst", "10"}, 10, std::nullopt, 10u << 20, "in", 10},
      {{"closeout", "10"}, 0, std::nullopt, 5, "early", 10},
      {{"flood", "4"}, 10, std::nullopt, 4u << 20, "oo", 4},      // never reads its input
      {{"sleep", "60"}, 10, std::chrono::milliseconds(300), 0, "", 0},  // limit while feeding
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    LaunchSpec s = spec(row.args);
    if (row.input_mib > 0) {
      std::string input(row.input_mib << 20, 'n');
      input.replace(0, 2, "in");
      s.stdin_bytes = std::move(input);
    }
    s.time_limit = row.limit;
    const ProcessOutput out = run(s);
    EXPECT_EQ(out.timed_out, row.limit.has_value());
    EXPECT_EQ(out.success(), !row.limit.has_value()) << out.code;
    EXPECT_EQ(out.stdout_bytes.size(), row.stdout_size);
    EXPECT_EQ(out.stdout_bytes.substr(0, row.stdout_start.size()), row.stdout_start);
    if (row.args[0] == "errfirst") {
      EXPECT_TRUE(out.stdout_bytes == *s.stdin_bytes) << "the input echoed";
    }
    EXPECT_EQ(out.stderr_bytes.size(), row.stderr_mib << 20);
    EXPECT_EQ(out.stderr_bytes.find_first_not_of('e'), std::string::npos);
  }
}

#ifdef __linux__
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// In a process of its own (a death test's), where no launch came before: exits 0 when a launch of
// `child` starts no thread, not even one kept for the next launch.
[[noreturn]] void launch_and_count_threads(const std::string& child) {
  const std::size_t before = thread_count();
  LaunchSpec s;
  s.program = child;
  s.args = {"echo"};
  s.stdin_bytes = "x";
  const auto out = run_process(s);
  const std::size_t after = thread_count();
  std::fprintf(stderr, "%zu threads before, %zu after\n", before, after);
  std::_Exit(out.ok() && out.value().stdout_bytes == "x" && after == before ? 0 : 1);
}

// Exits 0 when a termination request, which ends every child's tree at once (the shutdown's quick
// step), ends a launch that is feeding an input its child never reads: at once, by the child's ending,
// not at a limit.
[[noreturn]] void end_a_launch_under_way(const std::string& child) {
  std::thread request([] {
    // Once the child exists (a child of ours, not yet ended: nothing is reaped by looking), and a
    // little later, while its input is being fed.
    siginfo_t info = {};
    while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    children::end_all_trees_now();
  });
  LaunchSpec s;
  s.program = child;
  s.args = {"sleep", "60"};
  s.stdin_bytes = std::string(16 << 20, 'x');
  const auto out = run_process(s);
  request.join();
  if (!out.ok()) std::fprintf(stderr, "%s\n", out.error().debug().c_str());
  std::_Exit(out.ok() && out.value().signal == SIGKILL && !out.value().timed_out ? 0 : 1);
}

// A launch feeds and drains its child on the launching thread; a request ends it under way.
TEST(RunProcessAlone, ALaunchStartsNoThreadAndEndsWithARequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string child = child_path();
  ASSERT_FALSE(child.empty());
  EXPECT_EXIT(launch_and_count_threads(child), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(end_a_launch_under_way(child), ::testing::ExitedWithCode(0), "");
}
#endif

std::uint64_t first_line_number(const std::string& text) { return std::stoull(text.substr(0, text.find('\n'))); }

// What the child starts belongs to its tree: the launch ends when the child has ended and its output
// is closed, and then whatever of the tree still runs is ended with it. A time limit ends the whole
// tree at once, also a grandchild that holds the output open, and keeps what was written before.
TEST_F(RunProcess, TheChildsTreeEndsWithTheLaunchOrAtItsTimeLimit) {
  struct Row {
    std::vector<std::string> args;
    std::optional<std::chrono::nanoseconds> limit;
    bool times_out;
  };
  using std::chrono::milliseconds;
  const Row rows[] = {
      {{"tree", "detach", "60"}, std::nullopt, false},  // left running, not holding the output
      {{"tree", "detach", "60"}, milliseconds(30000), false},
      {{"tree", "keep", "60"}, milliseconds(3000), true},  // the output held open by the grandchild
      {{"sleep", "60"}, milliseconds(200), true},         // the child itself hangs
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    LaunchSpec s = spec(row.args);
    s.time_limit = row.limit;
    ProcessOutput out = run(s);
    EXPECT_EQ(out.timed_out, row.times_out);
    // The child's own ending: a hanging child was ended, one that left its output to a grandchild
    // had exited by itself.
    EXPECT_EQ(out.success(), row.args[0] == "tree") << out.code;
    if (row.args[0] == "tree") {
      ASSERT_FALSE(out.stdout_bytes.empty());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      EXPECT_TRUE(e2e::ended_by(first_line_number(out.stdout_bytes), deadline)) << "the grandchild is still running";
    }
  }
}

// A grandchild that left the tree holds the output open for as long as it likes; it may live on, but
// at the limit the launch ends all the same, with what came before. Where the system keeps it in
// the tree (a Windows job allows no breakaway), it is ended with the tree.
TEST_F(RunProcess, ATimeLimitEndsTheLaunchEvenWhenAGrandchildLeftTheTree) {
  // The limit leaves the child time to start its grandchild and say so on a loaded machine (a start
  // under wine can take more than a second there); the grandchild holds the output far longer.
  LaunchSpec s = spec({"tree", "escape", "60"});
  s.time_limit = std::chrono::seconds(5);
  // More than a pipe holds, for an input no one reads: the writer gives up too.
  s.stdin_bytes = std::string(16 << 20, 'x');
  const ProcessOutput out = run(s);
  EXPECT_TRUE(out.timed_out);
  EXPECT_TRUE(out.success()) << "the child itself exited at once";
  ASSERT_NE(out.stdout_bytes.find('\n'), std::string::npos) << out.stdout_bytes;
  const std::uint64_t grandchild = first_line_number(out.stdout_bytes);
  if (out.stdout_bytes.find("\nleft\n") != std::string::npos) {
    // Returned at the limit, not when the grandchild let go of the output.
    EXPECT_TRUE(process_running(grandchild));
#ifndef _WIN32
    (void)send_signal(grandchild, SIGKILL);
#endif
  } else {
    EXPECT_NE(out.stdout_bytes.find("\nstayed\n"), std::string::npos) << out.stdout_bytes;
    EXPECT_TRUE(e2e::ended_by(grandchild, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  }
}

#ifdef _WIN32
// A job allows no breakaway, but a process outside the tree may still hold the output: one given a
// copy of the handle (here this very process, which never closes it), or any process when the child
// could be given no job. At the limit the launch ends all the same, with what came before.
TEST_F(RunProcess, ATimeLimitEndsTheLaunchEvenWhenAProcessOutsideTheTreeHoldsTheOutput) {
  LaunchSpec s = spec({"lend", std::to_string(current_process_id()), "60"});
  s.time_limit = std::chrono::seconds(5);  // time for the child to start and lend, on a loaded machine
  const ProcessOutput out = run(s);
  EXPECT_TRUE(out.timed_out);
  EXPECT_EQ(out.stdout_bytes, "lent\n");
}
#endif

// However large, a limit bounds: a deadline past the clock's range saturates rather than wrapping
// into the past (which timed out every launch at once), and a negative limit is refused.
TEST_F(RunProcess, HugeTimeLimitsSaturateAndNegativeOnesAreRefused) {
  using namespace std::chrono;
  using Clock = steady_clock;
  const Clock::time_point start(seconds(5));
  LaunchSpec s = spec({"sleep", "1"});
  s.time_limit = nanoseconds::max();
  EXPECT_EQ(process_os::deadline_of(s, start).value(), Clock::time_point::max());
  s.time_limit = seconds(2);
  EXPECT_EQ(process_os::deadline_of(s, start).value(), start + seconds(2));

  // The largest TEST_LAUNCH_TIMEOUT accepted, and the largest limit there is.
  for (const nanoseconds limit : {nanoseconds(seconds(9'223'372'035)), nanoseconds::max()}) {
    s.time_limit = limit;
    const ProcessOutput out = run(s);
    EXPECT_FALSE(out.timed_out) << limit.count();
    EXPECT_TRUE(out.success()) << limit.count();
  }

  s.time_limit = -milliseconds(1);
  const auto refused = run_process(s);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::invalid_input);
  EXPECT_NE(refused.error().message.find("negative (-1000000 ns)"), std::string::npos) << refused.error().debug();
}

TEST_F(RunProcess, EnvironmentOverridesReplaceAndAdd) {
  LaunchSpec s = spec({"env", "PLATFORM_TEST_CHILD", "PLATFORM_TEST_ADDED", "PLATFORM_TEST_TWICE",
                       "platform_test_added", "PATH"});
  s.env_overrides = {{"PLATFORM_TEST_CHILD", "replaced"},
                     {"PLATFORM_TEST_ADDED", "added value"},
                     {"PLATFORM_TEST_TWICE", "first"},
                     {"PLATFORM_TEST_TWICE", "second"}};
  ProcessOutput out = run(s);
  const std::string path = get_env("PATH").value_or("");
#ifdef _WIN32
  // Names compare without regard to case, as the system itself does.
  const std::string lower_case_name = "platform_test_added=added value\n";
#else
  const std::string lower_case_name = "platform_test_added unset\n";
#endif
  EXPECT_EQ(out.stdout_bytes,
            "PLATFORM_TEST_CHILD=replaced\n"
            "PLATFORM_TEST_ADDED=added value\n"
            "PLATFORM_TEST_TWICE=second\n" +
                lower_case_name + "PATH=" + path + "\n");
  // Our own environment is untouched.
  EXPECT_EQ(get_env("PLATFORM_TEST_CHILD"), child_);
  EXPECT_FALSE(get_env("PLATFORM_TEST_ADDED").has_value());
}

// The merge itself, on inherited entries a test cannot give its own process: duplicates of a name,
// entries with '=' in the value, and the hidden per-drive entries of Windows.
TEST(MergeEnvironment, ReplacesInPlaceDropsStaleCopiesAndAppends) {
  const std::vector<std::string> inherited = {"=C:=C:\\dir", "A=1", "B=x=y", "A=stale", "Home=old", "C="};
  const std::vector<std::string> merged = process_os::merge_environment(
      inherited, {{"A", "new"}, {"D", "added"}, {"HOME", "h"}, {"C", "z"}, {"A", "last"}});
  std::vector<std::string> expected = {"=C:=C:\\dir", "A=last", "B=x=y"};
  // Windows names compare without regard to case: HOME takes the place of Home.
  if (env_names_equal("Home", "HOME")) {
    expected.insert(expected.end(), {"HOME=h", "C=z", "D=added"});
  } else {
    expected.insert(expected.end(), {"Home=old", "C=z", "D=added", "HOME=h"});
  }
  EXPECT_EQ(merged, expected);
  EXPECT_EQ(process_os::entry_name("=C:=C:\\dir"), "=C:");
  EXPECT_EQ(process_os::entry_name("B=x=y"), "B");
  EXPECT_EQ(process_os::entry_name("NOVALUE"), "NOVALUE");
  // Names that differ only in the case of a letter outside ASCII: one variable on Windows, as the
  // system reads it there, so the child cannot read the stale one first.
  const std::vector<std::string> accented = process_os::merge_environment({"NAME_Ä=old"}, {{"name_ä", "new"}});
  if (env_names_equal("Home", "HOME")) {
    EXPECT_EQ(accented, (std::vector<std::string>{"name_ä=new"}));
  } else {
    EXPECT_EQ(accented, (std::vector<std::string>{"NAME_Ä=old", "name_ä=new"}));
  }
}

// A sealed launch: the child's own directory, and an environment cleared or pruned before the
// overrides apply. SYSTEMROOT is kept too, which a Windows program may need to start at all.
TEST_F(RunProcess, ASealedLaunchRunsWhereItIsToldWithOnlyWhatItKeeps) {
  auto base = temp_dir();
  ASSERT_TRUE(base.ok());
  const std::string directory = join_path(base.value(), "sealed-" + std::to_string(secure_random_u64().value_or(7)));
  ASSERT_FALSE(create_dir(directory));
  LaunchSpec here = spec({"cwd"});
  here.working_directory = directory;
  EXPECT_TRUE(std::filesystem::equivalent(run(here).stdout_bytes, directory));
  ASSERT_FALSE(remove_all(directory));
  auto missing = run_process(here);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().debug().find(directory), std::string::npos) << missing.error().debug();

  const std::string path = get_env("PATH").value_or("");
  LaunchSpec cleared = spec({"env", "PATH", "PLATFORM_TEST_CHILD", "PLATFORM_TEST_ADDED"});
  cleared.env_clear = true;
  cleared.env_keep = {"PATH", "SYSTEMROOT"};
  cleared.env_overrides = {{"PLATFORM_TEST_ADDED", "x"}};
  EXPECT_EQ(run(cleared).stdout_bytes, "PATH=" + path + "\nPLATFORM_TEST_CHILD unset\nPLATFORM_TEST_ADDED=x\n");

  LaunchSpec pruned = spec({"env", "PATH", "PLATFORM_TEST_CHILD"});
  pruned.env_unset = {"PLATFORM_TEST_CHILD"};
  EXPECT_EQ(run(pruned).stdout_bytes, "PATH=" + path + "\nPLATFORM_TEST_CHILD unset\n");
}

TEST(ChildEnvironment, ClearsKeepsAndUnsetsBeforeTheOverrides) {
  const std::vector<std::string> inherited = {"A=1", "B=2", "C=3", "A=stale"};
  LaunchSpec spec;
  EXPECT_EQ(process_os::child_environment_of(inherited, spec), inherited);
  spec.env_unset = {"B", "NOT_THERE"};
  EXPECT_EQ(process_os::child_environment_of(inherited, spec), (std::vector<std::string>{"A=1", "C=3", "A=stale"}));
  spec.env_clear = true;
  spec.env_keep = {"C", "B"};
  spec.env_overrides = {{"B", "again"}, {"D", "4"}};
  EXPECT_EQ(process_os::child_environment_of(inherited, spec), (std::vector<std::string>{"C=3", "B=again", "D=4"}));
}

// What the child cannot be given as asked is refused before anything starts, rather than handed over
// as a malformed entry or cut at a NUL byte.
TEST_F(RunProcess, AMalformedLaunchIsRefusedAsInvalidInput) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
  };
  const std::string nul("a\0b", 3);
  const Row rows[] = {
      {"a name holding '='", {{"NAME=x", "y"}}, {}},
      {"an empty name", {{"", "v"}}, {}},
      {"a name holding NUL", {{nul, "v"}}, {}},
      {"a value holding NUL", {{"NAME", nul}}, {}},
      {"an argument holding NUL", {}, {nul}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LaunchSpec s = spec({"argv"});
    s.env_overrides = row.env;
    s.args.insert(s.args.end(), row.args.begin(), row.args.end());
    auto result = run_process(s);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::invalid_input) << result.error().debug();
    EXPECT_NE(result.error().context.find(child_), std::string::npos) << result.error().debug();
  }
  LaunchSpec program = spec({});
  program.program += nul;
  auto result = run_process(program);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::invalid_input) << result.error().debug();
}

TEST(ProgramSearch, EachDirectoryOfThePathInOrder) {
  const std::pair<std::string, std::vector<std::string>> rows[] = {
      {"/a:/b/", {"/a/tool", "/b/tool"}},
      {"", {"tool"}},
      {":rel", {"tool", "rel/tool"}},
      {"/a::/c:", {"/a/tool", "tool", "/c/tool", "tool"}},
  };
  for (const auto& [path, candidates] : rows) EXPECT_EQ(process_os::program_candidates("tool", path, ':'), candidates) << path;
  EXPECT_EQ(process_os::path_value({"PATHS=x", "PATH=/a:/b", "PATH=/c"}), "/a:/b");
  EXPECT_EQ(process_os::path_value({"PATH="}), "");
  EXPECT_EQ(process_os::path_value({"HOME=/h"}), std::nullopt);
}

TEST(ProgramSearch, OnWindowsEachDirectoryTriesTheNameThenEachExtension) {
  struct Row {
    std::string program;
    std::string path;
    std::string pathext;
    std::vector<std::string> candidates;
  };
  const Row rows[] = {
      {"tool", "C:\\a;D:\\b\\", ".COM;.EXE",
       {"C:\\a\\tool", "C:\\a\\tool.COM", "C:\\a\\tool.EXE", "D:\\b\\tool", "D:\\b\\tool.COM", "D:\\b\\tool.EXE"}},
      // A name with an extension, or a dot at its end, is tried only as it is.
      {"tool.exe", "C:\\a", ".COM;.EXE", {"C:\\a\\tool.exe"}},
      {"tool.", "C:\\a", ".COM;.EXE", {"C:\\a\\tool."}},
      // Empty entries are skipped in both lists (the current directory only when the path names it),
      // a quoted directory may hold ';', an extension without its dot gets one.
      {"tool", ";\"C:\\x;y\";;rel;", "EXE;;.cmd;", {"C:\\x;y\\tool", "C:\\x;y\\tool.EXE", "C:\\x;y\\tool.cmd", "rel\\tool", "rel\\tool.EXE", "rel\\tool.cmd"}},
      {"tool", "", ".EXE", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(process_os::windows_program_candidates(row.program, row.path, row.pathext), row.candidates) << row.path;
  }
  for (const char* bare : {"tool", "tool.exe", "my tool", ".hidden"}) EXPECT_TRUE(process_os::is_bare_windows_name(bare)) << bare;
  for (const char* named : {"", "bin\\tool", "./tool", "C:tool", "c:\\tool", "\\\\server\\share\\tool"}) {
    EXPECT_FALSE(process_os::is_bare_windows_name(named)) << named;
  }
  EXPECT_EQ(process_os::variable_value({"PATHEXT=.EXE", "PATH=/a"}, "PATHEXT"), ".EXE");
}

// On Windows only a launch that changes the child's PATH searches for the program itself; the
// system's directories stand for a PATH the child lacks.
TEST(ProgramSearch, OnWindowsTheLaunchSearchesWhenItChangesThePath) {
  const auto launch = [](std::string program, auto shape) {
    LaunchSpec spec;
    spec.program = std::move(program);
    shape(spec);
    return spec;
  };
  const auto unchanged = [](LaunchSpec& s) { s.env_overrides = {{"HOME", "h"}}, s.env_unset = {"PATHEXT"}; };
  const auto cleared = [](LaunchSpec& s) { s.env_clear = true; };
  const auto set = [](LaunchSpec& s) { s.env_overrides = {{"HOME", "h"}, {"PATH", "C:\\a"}}; };
  const auto unset = [](LaunchSpec& s) { s.env_unset = {"PATH"}; };
  const auto in_home = [](LaunchSpec& s) { s.env_clear = true, s.working_directory = "C:\\home"; };
  const std::vector<std::string> env = {"PATH=C:\\a;rel", "PATHEXT=.EXE"};
  const std::string sys = "C:\\sys";
  using Files = std::optional<std::vector<std::string>>;
  EXPECT_EQ(process_os::windows_program_files(launch("tool", unchanged), env, sys), Files());
  EXPECT_EQ(process_os::windows_program_files(launch("bin\\tool", cleared), env, sys), Files());
  const Files found = Files({"C:\\a\\tool", "C:\\a\\tool.EXE", "rel\\tool", "rel\\tool.EXE"});
  for (const LaunchSpec& spec : {launch("tool", cleared), launch("tool", set), launch("tool", unset)}) {
    EXPECT_EQ(process_os::windows_program_files(spec, env, sys), found);
  }
  // A relative directory is the child's, the system's stand for an absent PATH, and PATHEXT has its
  // default.
  EXPECT_EQ(process_os::windows_program_files(launch("tool", in_home), env, sys),
            Files({"C:\\a\\tool", "C:\\a\\tool.EXE", "C:\\home\\rel\\tool", "C:\\home\\rel\\tool.EXE"}));
  EXPECT_EQ(process_os::windows_program_files(launch("tool", cleared), {}, sys),
            Files({"C:\\sys\\tool", "C:\\sys\\tool.COM", "C:\\sys\\tool.EXE", "C:\\sys\\tool.BAT", "C:\\sys\\tool.CMD"}));
}

// A bare name is looked up on the PATH the child gets, as `env -i PATH=dir tool` would run it, never
// on ours; on Windows with the extensions of the child's PATHEXT.
TEST_F(RunProcess, ABareNameIsFoundOnTheChildsPath) {
  auto base = temp_dir();
  ASSERT_TRUE(base.ok());
  const std::string root = join_path(base.value(), "search-" + std::to_string(secure_random_u64().value_or(9)));
  const std::string bin = join_path(root, "bin");
  ASSERT_FALSE(create_dir(root));
  ASSERT_FALSE(create_dir(bin));
  const std::string tool = "platform-test-tool";
#ifdef _WIN32
  const std::string separator = ";";
  std::filesystem::copy_file(child_, join_path(bin, tool + ".exe"));
  ASSERT_FALSE(create_dir(join_path(root, tool + ".exe")));  // a directory, not a program: passed over
  const std::string ours_only = "cmd";  // found by the system's own search, in its directory
#else
  const std::string separator = ":";
  std::filesystem::copy_file(child_, join_path(bin, tool));
  ASSERT_FALSE(write_file(join_path(root, tool), "not a program"));  // not executable: passed over
  const std::string ours_only = "sh";
#endif
  struct Row {
    const char* what;
    std::string program;
    std::string path;
    std::optional<std::string> directory;
    std::optional<std::string> pathext;
    bool found;
  };
  std::vector<Row> rows = {
      {"an absolute directory", tool, bin, std::nullopt, std::nullopt, true},
      {"after a missing one and one without the program", tool,
       "/nonexistent-dir" + separator + root + separator + bin, std::nullopt, std::nullopt, true},
      {"a relative directory, from where the child starts", tool, "bin", root, std::nullopt, true},
      {"ours holds it, the child's does not", ours_only, bin, std::nullopt, std::nullopt, false},
  };
#ifdef _WIN32
  rows.push_back({"an extension of the child's PATHEXT", tool, bin, std::nullopt, ".COM;.exe", true});
  rows.push_back({"the child's PATHEXT lacks the program's", tool, bin, std::nullopt, ".COM;.BAT", false});
  rows.push_back({"the name with its extension", tool + ".exe", bin, std::nullopt, ".BAT", true});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LaunchSpec s;
    s.program = row.program;
    s.args = {"argv", "x"};
    s.env_clear = true;
    s.env_overrides = {{"PATH", row.path}};
    if (row.pathext) s.env_overrides.emplace_back("PATHEXT", *row.pathext);
    s.working_directory = row.directory;
    auto result = run_process(s);
    if (row.found) {
      ASSERT_TRUE(result.ok()) << result.error().debug();
      EXPECT_EQ(result.value().stdout_bytes, std::string("x\0", 2));
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind, ErrorKind::not_found) << result.error().debug();
    }
  }
  (void)remove_all(root);
}

void expect_launch_error(const std::string& program, ErrorKind kind) {
  LaunchSpec s;
  s.program = program;
  s.stdin_bytes = "unused";
  auto result = run_process(s);
  ASSERT_FALSE(result.ok()) << program;
  EXPECT_EQ(result.error().kind, kind) << result.error().debug();
  EXPECT_NE(result.error().context.find(program), std::string::npos) << result.error().debug();
}

TEST(RunProcessError, MissingProgramIsNotFound) {
  expect_launch_error("/nonexistent-dir/platform-test-program", ErrorKind::not_found);
  expect_launch_error("./platform-test-no-such-program", ErrorKind::not_found);
  // Without a '/' the name is looked up on PATH.
  expect_launch_error("platform-test-no-such-program-on-path", ErrorKind::not_found);
}

#ifndef _WIN32
TEST(RunProcessError, FileWithoutExecutePermissionIsRefused) {
  const std::string path = join_path(
      temp_dir().value(), "platform_test_" + std::to_string(secure_random_u64().value_or(0)));
  ASSERT_FALSE(write_file(path, "#!/bin/sh\n"));
  expect_launch_error(path, ErrorKind::permission_denied);
  (void)remove_all(path);
}
#endif

TEST_F(RunProcess, ConcurrentLaunchesAllComplete) {
  // Each child reads its input to end of file. Were a pipe end of one launch inherited by a child
  // of another, that child's input would never end and the launches would wait on each other.
  constexpr int kThreads = 8;
  constexpr int kLaunches = 10;
  std::vector<std::thread> threads;
  std::vector<int> good(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &good] {
      for (int i = 0; i < kLaunches; ++i) {
        LaunchSpec s = spec({"echo"});
        s.stdin_bytes = std::string(100000, static_cast<char>('a' + t)) + std::to_string(i);
        auto result = run_process(s);
        if (result.ok() && result.value().success() &&
            result.value().stdout_bytes == *s.stdin_bytes) {
          ++good[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kLaunches) << "thread " << t;
}

#ifndef _WIN32
TEST(SignalName, KnownAndUnknown) {
  EXPECT_EQ(signal_name(SIGKILL), "SIGKILL");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_EQ(signal_name(0), "");
  EXPECT_EQ(signal_name(1000), "");
}
#endif

}  // namespace
}  // namespace platform
