// End-to-end: each registered case runs in a process of its own (scenario_runner) against a fake CLI
// with a chosen behaviour, and the built `pellimo` runs the same way. The programs come from the
// environment that CTest sets: SUITE_SCENARIO_RUNNER, SUITE_FAKE_TAV, SUITE_PELLIMO.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/pid.hpp"
#include "platform/process.hpp"
#include "harness/launch/sandbox.hpp"
#include "tests/tav_command.hpp"
#include "testsupport/e2e.hpp"

namespace suite {
namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// Whether the programs under test carry a sanitizer's runtime (built with the same flags as this test).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef SIGKILL
constexpr int kKillSignal = SIGKILL;
#else
constexpr int kKillSignal = 0;
#endif

constexpr const char* kMangledBody = "C:/Program Files/Git/gsd-plan-phase 19";
const std::string kReplacement = "\xEF\xBF\xBD";

// What the fake CLI recorded: its arguments and, per key, the other values.
struct Record {
  std::vector<std::string> args;
  std::map<std::string, std::string> values;
};

Record parse_record(const std::string& bytes) {
  Record record;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t space = bytes.find(' ', at);
    const std::size_t newline = bytes.find('\n', space);
    const std::string key = bytes.substr(at, space - at);
    const std::size_t length = std::stoul(bytes.substr(space + 1, newline - space - 1));
    std::string value = bytes.substr(newline + 1, length);
    at = newline + 1 + length + 1;
    if (key == "arg") {
      record.args.push_back(std::move(value));
    } else {
      record.values[key] = std::move(value);
    }
  }
  return record;
}

struct Outcome {
  platform::ProcessOutput process;
  std::string message() const { return process.stdout_bytes; }
  bool passed() const { return process.success(); }
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = SandboxHome::create();
    ASSERT_TRUE(made.ok()) << made.error().debug();
    private_ = std::move(made.value());
    tmp_ = platform::join_path(private_->path(), "tmp");
    ASSERT_FALSE(platform::create_dir(tmp_));
    record_path_ = platform::join_path(private_->path(), "record");
    fake_ = e2e::built_program("SUITE_FAKE_TAV");
  }

  // Runs `program` with `args` so that its sandbox homes land in our private temporary directory and
  // the CLI is the fake (unless `overrides` names BUILT_BIN_tav itself). With `own_console`, on a
  // console of its own on Windows.
  Outcome launch(const std::string& program, std::vector<std::string> args, const Overrides& overrides,
                 bool own_console = false) {
    platform::LaunchSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.own_console = own_console;
    spec.env_overrides = {{"TMPDIR", tmp_}, {"TMP", tmp_}, {"TEMP", tmp_}};
    bool names_cli = false;
    for (const auto& entry : overrides) names_cli = names_cli || entry.first == kBuiltBinTav;
    if (!names_cli) spec.env_overrides.emplace_back(std::string(kBuiltBinTav), fake_);
    spec.env_overrides.insert(spec.env_overrides.end(), overrides.begin(), overrides.end());
    return Outcome{e2e::run_built(spec)};
  }

  Outcome run_case(const std::string& name, const Overrides& overrides = {}) {
    Outcome outcome = launch(e2e::built_program("SUITE_SCENARIO_RUNNER"), {name}, overrides);
    EXPECT_TRUE(outcome.process.code == 0 || outcome.process.code == 1)
        << "runner ended with " << outcome.process.code << ": " << outcome.process.stderr_bytes;
    return outcome;
  }

  // Passes when no sandbox home is left in the private temporary directory; a failure names every
  // entry left there, since what a leftover holds tells how far its case had come.
  ::testing::AssertionResult tmp_is_empty() const {
    std::string left;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_, error)) {
      const std::string name = std::filesystem::relative(entry.path(), tmp_).generic_string();
      // The thread sanitizer's runtime makes this file in TMPDIR while a sanitized program starts and
      // unlinks it a moment later; a fake CLI ended in that moment by an early stop leaves it behind.
      if (name.rfind("tsan.rodata.", 0) == 0) continue;
      left += "\n  " + name;
    }
    if (left.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "left in the temporary directory:" << left;
  }

  Record read_record() const {
    auto bytes = platform::read_file(record_path_);
    EXPECT_TRUE(bytes.ok()) << "the fake CLI recorded nothing";
    return bytes.ok() ? parse_record(bytes.value()) : Record{};
  }

  std::optional<SandboxHome> private_;
  std::string tmp_;
  std::string record_path_;
  std::string fake_;
};

TEST_F(EndToEnd, AnHonestCliPassesEveryCaseAndGetsExactlyWhatTheCaseSends) {
  struct Case {
    const char* name;
    std::vector<std::string> tail;  // arguments after new-alarm test-id +1h ("@msg" = the message file)
    std::string stdin_bytes;
  };
  const Case cases[] = {
      {"stdin_body_accepted", {}, "stdin reminder body"},
      {"message_file_body_accepted", {"--message-file", "@msg"}, ""},
      {"positional_mangled_body_rejected", {"--", kMangledBody}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run_case(c.name, {{"FAKE_TAV_RECORD", record_path_}});
    EXPECT_TRUE(outcome.passed()) << outcome.message() << outcome.process.stderr_bytes;
    EXPECT_EQ(outcome.message(), "");

    const Record record = read_record();
    const std::string home = record.values.at("HOME");
    EXPECT_EQ(std::filesystem::path(home).parent_path(), std::filesystem::path(tmp_));
    EXPECT_EQ(record.values.at("USERPROFILE"), home);
    EXPECT_EQ(record.values.at("SPT_HOME"), platform::join_path(home, "spt"));

    std::vector<std::string> expected = {"new-alarm", "test-id", "+1h"};
    for (const std::string& arg : c.tail) expected.push_back(arg == "@msg" ? platform::join_path(home, "msg.txt") : arg);
    EXPECT_EQ(record.args, expected);
    EXPECT_EQ(record.values.at("stdin"), c.stdin_bytes);

    EXPECT_EQ(record.values.at("settings"), settings_text(tav_build_path()));
    EXPECT_EQ(record.values.at("live_ids"), R"({"ids":[],"last_used":""})");
    EXPECT_EQ(record.values.at("spt_empty"), "yes");
    EXPECT_EQ(record.values.count("message_file"), c.tail.empty() || c.tail[0] != "--message-file" ? 0u : 1u);
    if (record.values.count("message_file")) {
      EXPECT_EQ(record.values.at("message_file"), "reminder from file\n");
    }
    EXPECT_TRUE(tmp_is_empty());
    ASSERT_FALSE(platform::remove_all(record_path_));
  }
  // The mangled body arrives as one 38-byte argument.
  EXPECT_EQ(std::string(kMangledBody).size(), 38u);
}

TEST_F(EndToEnd, FaultyClisGiveTheExactFailureMessages) {
  struct Case {
    const char* name;
    Overrides behaviour;
    std::string message;  // empty: the case passes
  };
  const Case cases[] = {
      {"stdin_body_accepted", {{"FAKE_TAV_EXIT", "2"}}, "expected success; status=ExitStatus(ExitStatus(2)) stdout= stderr="},
      {"message_file_body_accepted", {{"FAKE_TAV_EXIT", "2"}}, "expected success; status=ExitStatus(ExitStatus(2)) stderr="},
      {"stdin_body_accepted",
       {{"FAKE_TAV_EXIT", "1"}, {"FAKE_TAV_STDOUT", "out%FFput\n"}, {"FAKE_TAV_STDERR", "err %C3(\nline two\n"}},
       "expected success; status=ExitStatus(ExitStatus(1)) stdout=out" + kReplacement + "put\n stderr=err " +
           kReplacement + "(\nline two\n"},
      {"stdin_body_accepted",
       {{"FAKE_TAV_STDOUT", "NEW-ALARM-SCHEDULED"}, {"FAKE_TAV_STDERR", "working\n"}},
       "expected scheduled status; stderr=working\n"},
      {"message_file_body_accepted", {{"FAKE_TAV_STDOUT", "NEW-ALARM-SCHEDULED"}}, "expected scheduled status; stderr="},
      {"stdin_body_accepted", {{"FAKE_TAV_STDERR", "new-alarm-scheduled"}}, "expected scheduled status; stderr=new-alarm-scheduled"},
      {"message_file_body_accepted", {{"FAKE_TAV_STDERR", "new-alarm-scheduled"}}, "expected scheduled status; stderr=new-alarm-scheduled"},
      {"stdin_body_accepted", {{"FAKE_TAV_STDERR", "%FF%FENEW-ALARM-SCHEDULED%E2%82"}}, ""},
      {"message_file_body_accepted", {{"FAKE_TAV_STDERR", "%C0NEW-ALARM-SCHEDULED"}}, ""},
      {"positional_mangled_body_rejected", {{"FAKE_TAV_STDERR", "NEW-ALARM-INVALID"}}, "expected non-zero exit; stderr=NEW-ALARM-INVALID"},
      {"positional_mangled_body_rejected", {{"FAKE_TAV_EXIT", "3"}, {"FAKE_TAV_STDERR", "MSYS-mangled"}}, ""},
      {"positional_mangled_body_rejected", {{"FAKE_TAV_EXIT", "1"}, {"FAKE_TAV_STDERR", "NEW-ALARM-INVALID"}}, ""},
      {"positional_mangled_body_rejected", {{"FAKE_TAV_EXIT", "1"}, {"FAKE_TAV_STDERR", "msys-mangled %FF"}},
       "expected rejection diagnostic; stderr=msys-mangled " + kReplacement},
      {"positional_mangled_body_rejected", {{"FAKE_TAV_EXIT", "1"}}, "expected rejection diagnostic; stderr="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " expecting: " + c.message);
    const Outcome outcome = run_case(c.name, c.behaviour);
    EXPECT_EQ(outcome.message(), c.message);
    EXPECT_EQ(outcome.passed(), c.message.empty());
    if (!c.message.empty()) {
      // The panic report places the failure at the check in the suite's source.
      EXPECT_NE(outcome.process.stderr_bytes.find("pellimo.cpp:"), std::string::npos) << outcome.process.stderr_bytes;
    }
    EXPECT_TRUE(tmp_is_empty());
  }
}

TEST_F(EndToEnd, ACliKilledByASignalIsNeverASuccess) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "signals are POSIX only";
  const Outcome outcome = run_case("stdin_body_accepted", {{"FAKE_TAV_ABORT", "1"}});
  EXPECT_EQ(outcome.message(), "expected success; status=ExitStatus(ExitStatus(signal 6: SIGABRT)) stdout= stderr=");
  const Outcome rejected = run_case("positional_mangled_body_rejected", {{"FAKE_TAV_ABORT", "1"}});
  EXPECT_EQ(rejected.message(), "expected rejection diagnostic; stderr=");
  EXPECT_TRUE(tmp_is_empty());
}

// Where /proc is not mounted (a minimal container, a build sandbox) the command line still counts:
// --list lists instead of running every case, and an unknown option is still refused.
TEST_F(EndToEnd, TheCommandLineIsWholeWhereProcIsNotMounted) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "/proc is Linux only";
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime reads /proc itself";
  // A mount namespace of its own, so that /proc can go for this program alone.
  const std::vector<std::string> without_proc = {"-m", "sh", "-c", "umount -l /proc || exit 77; exec \"$0\" \"$@\""};
  const Outcome probe = launch("unshare", {"-m", "true"}, {});
  if (!probe.passed()) GTEST_SKIP() << "no mount namespace here: " << probe.process.stderr_bytes;
  const std::string pellimo = e2e::built_program("SUITE_PELLIMO");

  std::vector<std::string> args = without_proc;
  args.insert(args.end(), {pellimo, "--list"});
  const Outcome listed = launch("unshare", args, {});
  if (listed.process.code == 77) GTEST_SKIP() << "/proc cannot be unmounted here";
  EXPECT_EQ(listed.process.stdout_bytes,
            "message_file_body_accepted: test\npositional_mangled_body_rejected: test\nstdin_body_accepted: test\n"
            "\n3 tests, 0 benchmarks\n");
  EXPECT_EQ(listed.process.code, 0) << listed.process.stderr_bytes;

  args = without_proc;
  args.insert(args.end(), {pellimo, "--no-such-option"});
  const Outcome refused = launch("unshare", args, {});
  EXPECT_EQ(refused.process.stderr_bytes, "error: Unrecognized option: 'no-such-option'\n");
  EXPECT_EQ(refused.process.code, 101);
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(EndToEnd, WhatTheCliLeavesInTheHomeIsRemovedWithIt) {
  const Outcome outcome = run_case("stdin_body_accepted", {{"FAKE_TAV_LITTER", "1"}});
  EXPECT_TRUE(outcome.passed()) << outcome.message();
  const Outcome failed = run_case("message_file_body_accepted", {{"FAKE_TAV_LITTER", "1"}, {"FAKE_TAV_EXIT", "9"}});
  EXPECT_FALSE(failed.passed());
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(EndToEnd, AMissingCliIsAnOperationFailureAndTheHomeStillGoes) {
  const std::string missing = platform::join_path(private_->path(), "no-such-tav");
  for (const std::string& path : {missing, std::string()}) {
    SCOPED_TRACE("BUILT_BIN_tav=" + path);
    for (const auto& descriptor : {"stdin_body_accepted", "message_file_body_accepted", "positional_mangled_body_rejected"}) {
      const Outcome outcome = run_case(descriptor, {{std::string(kBuiltBinTav), path}});
      EXPECT_FALSE(outcome.passed());
      EXPECT_EQ(outcome.message().rfind("unexpected error result: ", 0), 0u) << outcome.message();
      // The path is quoted, so an empty one still shows.
      EXPECT_NE(outcome.message().find("\"" + path + "\": "), std::string::npos) << outcome.message();
      EXPECT_NE(outcome.process.stderr_bytes.find("pellimo.cpp:"), std::string::npos);
      EXPECT_TRUE(tmp_is_empty());
    }
  }
}

// A test runner's own temporary directory (Bazel's TEST_TMPDIR) takes the homes instead of TMPDIR.
TEST_F(EndToEnd, HomesGoIntoTheTestRunnersTemporaryDirectory) {
  const std::string runner_tmp = platform::join_path(private_->path(), "runner-tmp");
  ASSERT_FALSE(platform::create_dir(runner_tmp));
  const Outcome outcome = run_case("stdin_body_accepted", {{"TEST_TMPDIR", runner_tmp}, {"FAKE_TAV_RECORD", record_path_}});
  EXPECT_TRUE(outcome.passed()) << outcome.message();
  const std::string home = read_record().values["HOME"];
  EXPECT_EQ(home.rfind(runner_tmp, 0), 0u) << home;
  EXPECT_TRUE(tmp_is_empty());
}

// With TEST_KEEP_HOMES the home of a failing case stays for a look by hand, and the case's output
// says where; a passing case's home goes as ever. Under Bazel it moves to the undeclared outputs.
TEST_F(EndToEnd, AFailingCasesHomeIsKeptWhenAsked) {
  const Outcome passed = run_case("stdin_body_accepted", {{"TEST_KEEP_HOMES", "1"}});
  EXPECT_TRUE(passed.passed()) << passed.message();
  EXPECT_TRUE(tmp_is_empty());

  const Outcome failed = run_case("message_file_body_accepted", {{"TEST_KEEP_HOMES", "1"}, {"FAKE_TAV_EXIT", "9"}});
  EXPECT_FALSE(failed.passed());
  const std::string note = "note: the home of this failing case is kept: ";
  const std::size_t at = failed.process.stderr_bytes.find(note);
  ASSERT_NE(at, std::string::npos) << failed.process.stderr_bytes;
  const std::size_t end = failed.process.stderr_bytes.find('\n', at);
  const std::string kept = failed.process.stderr_bytes.substr(at + note.size(), end - at - note.size());
  EXPECT_EQ(kept.rfind(tmp_, 0), 0u) << kept;
  EXPECT_TRUE(platform::exists(platform::join_path(kept, "spt"))) << kept;
  ASSERT_FALSE(platform::remove_all(kept));

  const std::string outputs = platform::join_path(private_->path(), "outputs");
  ASSERT_FALSE(platform::create_dir(outputs));
  const Outcome moved = run_case("message_file_body_accepted", {{"TEST_KEEP_HOMES", "1"},
                                                                {"TEST_UNDECLARED_OUTPUTS_DIR", outputs},
                                                                {"FAKE_TAV_EXIT", "9"}});
  EXPECT_NE(moved.process.stderr_bytes.find(note + outputs), std::string::npos) << moved.process.stderr_bytes;
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(EndToEnd, TheRunnerWrapperComesFirst) {
  const Outcome outcome = run_case("stdin_body_accepted", {{runner_variable_name(), fake_ + " --wrapped"},
                                                           {"FAKE_TAV_RECORD", record_path_},
                                                           {"FAKE_TAV_STDERR", "NEW-ALARM-SCHEDULED"}});
  EXPECT_TRUE(outcome.passed()) << outcome.message();
  EXPECT_EQ(read_record().args,
            (std::vector<std::string>{"--wrapped", fake_, "new-alarm", "test-id", "+1h"}));
}

// The built program, under its own harness: the report shows each case's outcome and, for a failed
// one, the panic message at its position in the suite's source; the exit status follows.
TEST_F(EndToEnd, TheBuiltProgramReportsEveryCaseAndExitsAccordingly) {
  struct Case {
    Overrides behaviour;
    std::vector<std::pair<std::string, std::string>> results;  // case name, "" for ok or its message
  };
  const std::string unexpected = "unexpected error result: ";
  const Case cases[] = {
      {{}, {{"message_file_body_accepted", ""}, {"positional_mangled_body_rejected", ""}, {"stdin_body_accepted", ""}}},
      {{{"FAKE_TAV_EXIT", "2"}},
       {{"message_file_body_accepted", "expected success; status=ExitStatus(ExitStatus(2)) stderr="},
        {"positional_mangled_body_rejected", "expected rejection diagnostic; stderr="},
        {"stdin_body_accepted", "expected success; status=ExitStatus(ExitStatus(2)) stdout= stderr="}}},
      {{{"FAKE_TAV_STDOUT", "NEW-ALARM-SCHEDULED"}, {"FAKE_TAV_STDERR", "NEW-ALARM-INVALID"}},
       {{"message_file_body_accepted", "expected scheduled status; stderr=NEW-ALARM-INVALID"},
        {"positional_mangled_body_rejected", "expected non-zero exit; stderr=NEW-ALARM-INVALID"},
        {"stdin_body_accepted", "expected scheduled status; stderr=NEW-ALARM-INVALID"}}},
      {{{"FAKE_TAV_EXIT", "1"}, {"FAKE_TAV_STDERR", "MSYS-mangled"}},
       {{"message_file_body_accepted", "expected success; status=ExitStatus(ExitStatus(1)) stderr=MSYS-mangled"},
        {"positional_mangled_body_rejected", ""},
        {"stdin_body_accepted", "expected success; status=ExitStatus(ExitStatus(1)) stdout= stderr=MSYS-mangled"}}},
      {{{std::string(kBuiltBinTav), platform::join_path(tmp_, "no-such-tav")}},
       {{"message_file_body_accepted", unexpected},
        {"positional_mangled_body_rejected", unexpected},
        {"stdin_body_accepted", unexpected}}},
  };
  const std::string pellimo = e2e::built_program("SUITE_PELLIMO");
  for (const Case& c : cases) {
    const Outcome outcome = launch(pellimo, {}, c.behaviour);
    const std::string& report = outcome.process.stdout_bytes;
    SCOPED_TRACE(report);
    bool any_failed = false;
    for (const auto& [name, message] : c.results) {
      if (message.empty()) {
        EXPECT_NE(report.find("test " + name + " ... ok\n"), std::string::npos) << name;
        continue;
      }
      any_failed = true;
      EXPECT_NE(report.find("test " + name + " ... FAILED\n"), std::string::npos) << name;
      // The case's section holds the panic line at the failing step of the suite's source, then the
      // message.
      const std::size_t section = report.find("---- " + name + " stdout ----\n");
      ASSERT_NE(section, std::string::npos) << name;
      const std::size_t position = report.find("pellimo.cpp:", section);
      ASSERT_NE(position, std::string::npos) << name;
      EXPECT_EQ(report.compare(report.find('\n', position) + 1, message.size(), message), 0) << name;
    }
    EXPECT_EQ(outcome.process.code, any_failed ? 101u : 0u);
    EXPECT_TRUE(tmp_is_empty());
  }

  const Outcome listing = launch(pellimo, {"--list"}, {});
  EXPECT_EQ(listing.process.stdout_bytes.rfind(
                "message_file_body_accepted: test\npositional_mangled_body_rejected: test\nstdin_body_accepted: test\n", 0),
            0u)
      << listing.process.stdout_bytes;
}

// A CLI that leaves a chain of directories deeper than any path in its home: the homes still go, with
// the default stack of the case threads, with a small one and with one below what a case needs, and the
// report is whole.
TEST_F(EndToEnd, AHomeWithADeepChainIsRemovedAndTheReportIsWhole) {
  for (const char* stack : {"", "262144", "16384"}) {
    SCOPED_TRACE(std::string("TEST_MIN_STACK=") + stack);
    // Deeper than any path either way, whatever the home's own path: the levels alone take 6000
    // characters, beyond PATH_MAX (4096), or on Windows 300, beyond MAX_PATH (260). Under wine each
    // call walks its whole path from the root, so the Windows chain stays near that limit: its cost
    // grows with the square of the depth (a run's 3 homes of 300 levels took 12 s, of 150 levels 3.5 s).
#ifdef _WIN32
    Overrides overrides = {{"FAKE_TAV_DEEP", "150"}};
#else
    Overrides overrides = {{"FAKE_TAV_DEEP", "3000"}};
#endif
    if (*stack != '\0') overrides.emplace_back("TEST_MIN_STACK", stack);
    const Outcome outcome = launch(e2e::built_program("SUITE_PELLIMO"), {}, overrides);
    SCOPED_TRACE(outcome.process.stdout_bytes + outcome.process.stderr_bytes);
    EXPECT_EQ(outcome.process.code, 0u);
    EXPECT_FALSE(outcome.process.signal);
    EXPECT_NE(outcome.process.stdout_bytes.find("test result: ok. 3 passed; 0 failed;"), std::string::npos);
    EXPECT_TRUE(tmp_is_empty());
    // A stack too small for the harness's own code is raised to what a case needs, and said once.
    const std::string raised =
        "warning: TEST_MIN_STACK is `16384`, below the 65536 bytes a case needs; the cases run with 65536\n";
    EXPECT_EQ(outcome.process.stderr_bytes, std::string(stack) == "16384" ? raised : "");
  }
}

// The ids in the pid files that the fake CLIs left in `dir`.
std::vector<std::uint64_t> pids_in(const std::string& dir) {
  std::vector<std::uint64_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pid-", 0) == 0) pids.push_back(std::stoull(name.substr(4)));
  }
  return pids;
}

// None of the children whose pid files are in `dir` may still run once the program has ended. One
// that does is ended here, so that a failure leaves nothing behind either. Nor may one have slept its
// whole time: under wine the program's output can stay open until its children end (the console host
// of a program on a console of its own keeps it), so that one never ended is seen only that way.
// A grandchild the program killed with its tree is not its to reap, and it takes a moment to finish
// dying (milliseconds, more on a loaded machine): it runs no code of its own by then, so it is given
// a while before it counts as left running. The CLIs under test sleep far longer than that.
void expect_no_child_running(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("slept-", 0) == 0) ADD_FAILURE() << "the CLI child " << name.substr(6) << " was never ended";
  }
  const auto grace_ends = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (std::uint64_t pid : pids_in(dir)) {
    if (e2e::ended_by(pid, grace_ends)) continue;
    ADD_FAILURE() << "the CLI child " << pid << " is still running";
    (void)platform::send_signal(pid, kKillSignal);
  }
}

// Stops that end a run while cases are still running abandon them; before the process ends, their
// children are ended and their homes removed, also the homes still being created or seeded then.
TEST_F(EndToEnd, RunsStoppedEarlyLeaveNoHomeAndNoRunningChild) {
  const std::string pellimo = e2e::built_program("SUITE_PELLIMO");
  const std::vector<std::string> fail_fast = {"-Z", "unstable-options", "--fail-fast", "--test-threads", "3"};
  // message_file_body_accepted fails at once; the other two cases' CLIs sleep for a minute.
  const Overrides sleepers = {{"UNSTABLE_OVERRIDE", "1"},
                              {"FAKE_TAV_EXIT", "2"},
                              {"FAKE_TAV_SLEEP_UNLESS_ARG", "--message-file"},
                              {"FAKE_TAV_SLEEP_SECONDS", "60"}};
  // Were a home created and registered in two steps rather than under one lock, a third to a half of
  // such runs would leave one behind; each stop that can race runs many times to show it. Fewer under
  // wine, where each run costs seconds.
  const int races = platform::kPathSeparator == '/' ? 20 : 8;
  Overrides all_three_running = sleepers;
  all_three_running.emplace_back("FAKE_TAV_AWAIT_PIDS", "3");
  struct Stop {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    Overrides behaviour;
    int repetitions;  // the stops that race with cases creating their homes run many times
  };
  std::vector<Stop> stops = {
      {"fail-fast with every child running", pellimo, fail_fast, all_three_running, 1},
      {"fail-fast racing the other cases", pellimo, fail_fast, sleepers, races},
  };
  if (platform::kPathSeparator == '/') {
    if (platform::exists("/dev/full")) {
      std::vector<std::string> args = {"--test-threads", "3", "--logfile", "/dev/full"};
      stops.push_back({"a log write error with every child running", pellimo, args, all_three_running, 1});
    }
    // The report's reader goes away after one byte; the next write fails and stops the run.
    std::vector<std::string> args = {"-c", "\"$0\" --test-threads 3 | head -c1 >/dev/null", pellimo};
    stops.push_back({"a closed standard output", "/bin/sh", args, {}, races});
  }
  for (const Stop& stop : stops) {
    for (int i = 0; i < stop.repetitions; ++i) {
      SCOPED_TRACE(stop.what + ", run " + std::to_string(i + 1));
      const std::string pid_dir = platform::join_path(private_->path(), "pids");
      ASSERT_FALSE(platform::create_dir(pid_dir));
      Overrides behaviour = stop.behaviour;
      behaviour.emplace_back("FAKE_TAV_PID_DIR", pid_dir);
      const Outcome outcome = launch(stop.program, stop.args, behaviour);
      if (stop.program == pellimo) {
        EXPECT_EQ(outcome.process.code, 101u) << outcome.process.stdout_bytes;
      }
      if (stop.behaviour == all_three_running) {
        EXPECT_EQ(pids_in(pid_dir).size(), 3u);
      }
      expect_no_child_running(pid_dir);
      EXPECT_TRUE(tmp_is_empty());
      ASSERT_FALSE(platform::remove_all(pid_dir));
      ASSERT_FALSE(platform::remove_all(tmp_));
      ASSERT_FALSE(platform::create_dir(tmp_));
    }
  }
}

// A termination request while the cases' children run: no case result is reported, the children are
// ended, the homes removed, and the program ends by that very request. On POSIX one of the CLIs sends
// the program Ctrl-C's SIGINT, SIGTERM or SIGHUP. On Windows one of them presses Ctrl-C on the
// program's own console, which they all share and ignore, so that ending them is the program's work
// (wine delivers no Ctrl-Break to a process group, nor the closing of a console window).
TEST_F(EndToEnd, ATerminationRequestEndsTheChildrenRemovesTheHomesAndEndsTheProgramByIt) {
  struct Request {
    std::string what;
    Overrides behaviour;        // how the CLI makes the request
    std::optional<int> signal;  // the program ends by this signal, or else with `code`
    std::uint32_t code;
  };
  std::vector<Request> requests;
#ifdef SIGHUP
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // Whoever started us may have left it ignored, and an ignored signal is never taken.
    std::signal(signal, SIG_DFL);
    requests.push_back(
        {"signal " + std::to_string(signal), {{"FAKE_TAV_SIGNAL_PARENT", std::to_string(signal)}}, signal, 0});
  }
#else
  // The same for Ctrl-C, which the program inherits ignored when we do.
  ASSERT_FALSE(platform::ignore_console_interrupts(false));
  constexpr std::uint32_t kControlCExit = 0xC000013AU;  // STATUS_CONTROL_C_EXIT
  requests.push_back({"Ctrl-C", {{"FAKE_TAV_INTERRUPT_CONSOLE", "1"}}, std::nullopt, kControlCExit});
#endif
  for (const Request& request : requests) {
    SCOPED_TRACE(request.what);
    const std::string pid_dir = platform::join_path(private_->path(), "pids");
    ASSERT_FALSE(platform::create_dir(pid_dir));
    // The last of the three CLIs to start makes the request; all three then sleep for a minute.
    Overrides behaviour = {{"FAKE_TAV_PID_DIR", pid_dir},
                           {"FAKE_TAV_AWAIT_PIDS", "3"},
                           {"FAKE_TAV_SLEEP_UNLESS_ARG", "--never-given"},
                           {"FAKE_TAV_SLEEP_SECONDS", "60"}};
    behaviour.insert(behaviour.end(), request.behaviour.begin(), request.behaviour.end());
    const Outcome outcome =
        launch(e2e::built_program("SUITE_PELLIMO"), {"--test-threads", "3"}, behaviour, /*own_console=*/true);
    EXPECT_EQ(outcome.process.signal, request.signal) << "exit code " << outcome.process.code;
    if (!request.signal) {
      EXPECT_EQ(outcome.process.code, request.code);
    }
    EXPECT_EQ(outcome.process.stdout_bytes, "\nrunning 3 tests\n");
    EXPECT_EQ(pids_in(pid_dir).size(), 3u);
    expect_no_child_running(pid_dir);
    EXPECT_TRUE(tmp_is_empty());
    ASSERT_FALSE(platform::remove_all(pid_dir));
  }
}

}  // namespace
}  // namespace suite

namespace suite {
namespace {

// Counts how often `token` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& token) {
  std::size_t count = 0;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + token.size())) {
    ++count;
  }
  return count;
}

// The interpreter that "python3" on PATH stands for, asked once. Where PATH holds a version manager's
// shim (a shell script that starts some forty more processes), starting it for every run would cost
// more than the run itself.
const std::string& python_interpreter() {
  static const std::string interpreter = [] {
    platform::LaunchSpec spec;
    spec.program = "python3";
    spec.args = {"-c", "import sys; sys.stdout.write(sys.executable)"};
    auto found = platform::run_process(spec);
    if (found.ok() && found.value().success() && !found.value().stdout_bytes.empty()) {
      return found.value().stdout_bytes;
    }
    return std::string("python3");
  }();
  return interpreter;
}

class ProcessTrees : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    pellimo_ = e2e::built_program("SUITE_PELLIMO");
    pid_dir_ = platform::join_path(private_->path(), "pids");
    ASSERT_FALSE(platform::create_dir(pid_dir_));
  }

  // An executable shell script in the private directory.
  std::string script(const std::string& name, const std::string& body) const {
    const std::string path = platform::join_path(private_->path(), name);
    EXPECT_FALSE(platform::write_file(path, "#!/bin/sh\n" + body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // Runs the built program in a session of its own (POSIX), so that what it leaves running is not
  // ended with the launch here, which ends the whole tree it starts; the wrapper ends as the program
  // did, by the same signal included.
  Outcome run_pellimo(std::vector<std::string> args, const Overrides& overrides) {
    if (platform::kPathSeparator != '/') return launch(pellimo_, std::move(args), overrides);
    // A background job of a shell would inherit SIGINT ignored, so the wrapper is not a shell.
    std::vector<std::string> wrapped = {"-c",
                                        "import os, signal, sys\n"
                                        "pid = os.fork()\n"
                                        "if pid == 0:\n"
                                        "    os.setsid()\n"
                                        "    os.execv(sys.argv[1], sys.argv[1:])\n"
                                        "status = os.waitpid(pid, 0)[1]\n"
                                        "if os.WIFSIGNALED(status):\n"
                                        "    signal.signal(os.WTERMSIG(status), signal.SIG_DFL)\n"
                                        "    os.kill(os.getpid(), os.WTERMSIG(status))\n"
                                        "sys.exit(os.waitstatus_to_exitcode(status))\n",
                                        pellimo_};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return launch(python_interpreter(), std::move(wrapped), overrides);
  }

  // After a run: none of the CLIs, which sleep far longer than any run takes, ran its whole sleep or is
  // left running once the grace for dying has passed, and no home was left. Then a clean slate for the
  // next run.
  void expect_nothing_left() {
    expect_no_child_running(pid_dir_);
    EXPECT_TRUE(tmp_is_empty());
    ASSERT_FALSE(platform::remove_all(pid_dir_));
    ASSERT_FALSE(platform::create_dir(pid_dir_));
    ASSERT_FALSE(platform::remove_all(tmp_));
    ASSERT_FALSE(platform::create_dir(tmp_));
  }

  std::string pellimo_;
  std::string pid_dir_;
};

// The CLI runs as a grandchild of the program: through a runner that forks, or as the program of a
// script that does not exec. A stop (a termination request, fail-fast) ends it all the same. The CLIs
// sleep a minute, so that only the stop ends them: with a short sleep, a stop slowed by a loaded machine
// could come after they woke on their own, and a CLI the stop missed could end by itself unseen.
TEST_F(ProcessTrees, StopsEndTheCliBehindAForkingRunnerOrAScript) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "POSIX shell scripts";
  // Each wrapper tells the CLI our pid, since the CLI's parent is the wrapper.
  const std::string runner = script("runner.sh", "FAKE_TAV_SIGNAL_PID=$PPID \"$@\"\nexit $?\n");
  const std::string cli = script("tav.sh", "FAKE_TAV_SIGNAL_PID=$PPID \"" + fake_ + "\" \"$@\"\nexit $?\n");
  struct Wrapper {
    std::string what;
    Overrides overrides;
  };
  const Wrapper wrappers[] = {{"a forking runner", {{runner_variable_name(), runner}}},
                              {"a script CLI", {{std::string(kBuiltBinTav), cli}}}};
  const Overrides asleep = {{"FAKE_TAV_PID_DIR", pid_dir_}, {"FAKE_TAV_AWAIT_PIDS", "3"},
                            {"FAKE_TAV_SLEEP_SECONDS", "60"}};
  for (const Wrapper& wrapper : wrappers) {
    SCOPED_TRACE(wrapper.what);
    Overrides terminate = asleep;
    terminate.insert(terminate.end(), {{"FAKE_TAV_SLEEP_UNLESS_ARG", "--never-given"}, {"FAKE_TAV_SIGNAL_PARENT", "15"}});
    terminate.insert(terminate.end(), wrapper.overrides.begin(), wrapper.overrides.end());
    const Outcome terminated = run_pellimo({"--test-threads", "3"}, terminate);
    EXPECT_EQ(terminated.process.signal, std::optional<int>(15)) << terminated.process.stdout_bytes;
    EXPECT_EQ(terminated.process.stdout_bytes, "\nrunning 3 tests\n");
    expect_nothing_left();

    // message_file_body_accepted fails once all three run; the other two sleep.
    Overrides fail_fast = asleep;
    fail_fast.insert(fail_fast.end(), {{"UNSTABLE_OVERRIDE", "1"},
                                       {"FAKE_TAV_EXIT", "2"},
                                       {"FAKE_TAV_SLEEP_UNLESS_ARG", "--message-file"}});
    fail_fast.insert(fail_fast.end(), wrapper.overrides.begin(), wrapper.overrides.end());
    const Outcome stopped =
        run_pellimo({"-Z", "unstable-options", "--fail-fast", "--test-threads", "3"}, fail_fast);
    EXPECT_EQ(stopped.process.code, 101u) << stopped.process.stdout_bytes;
    expect_nothing_left();
  }
}

// A background process the CLI leaves running, without its output, ends with the CLI's launch, so
// that it never writes into the home once the case is over. It sleeps far longer than any launch
// takes, so that only that ending stops it: a short sleep could run out while a slow launch still
// goes on, and look like a process that was never ended.
TEST_F(ProcessTrees, ABackgroundProcessLeftByTheCliEndsWithItsLaunch) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "POSIX shell scripts";
  // The background CLI is left once it has shown its pid.
  const std::string cli = script(
      "tav.sh", "FAKE_TAV_PID_DIR='" + pid_dir_ +
                    "' FAKE_TAV_SLEEP_UNLESS_ARG=--never-given FAKE_TAV_SLEEP_SECONDS=60 FAKE_TAV_LATE_LITTER=1 \"" +
                    fake_ + "\" </dev/null >/dev/null 2>&1 &\nwhile [ ! -e '" + pid_dir_ +
                    "'/pid-$! ]; do sleep 0.01; done\nexec \"" + fake_ + "\" \"$@\"\n");
  const Outcome outcome = run_pellimo({"--test-threads", "3"}, {{std::string(kBuiltBinTav), cli}});
  EXPECT_EQ(outcome.process.code, 0u) << outcome.process.stdout_bytes;
  EXPECT_EQ(pids_in(pid_dir_).size(), 3u);
  expect_nothing_left();
}

// A termination request that reaches the CLIs too (a signal to the program's whole group, or to the
// program and each CLI at once) ends the run by that request every time: no case whose CLI it ended
// is reported. The race it once lost was rare, so each way runs many times.
#ifdef SIGHUP
TEST_F(ProcessTrees, ARequestThatReachesTheClisTooEndsTheRunByItEveryTime) {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  const Overrides running = {{"FAKE_TAV_PID_DIR", pid_dir_},
                             {"FAKE_TAV_AWAIT_PIDS", "3"},
                             {"FAKE_TAV_SLEEP_UNLESS_ARG", "--never-given"},
                             {"FAKE_TAV_SLEEP_SECONDS", "60"}};
  struct Way {
    std::string what;
    Overrides how;
    int signal;
    int runs;
  };
  const Way ways[] = {
      // The program leads a group of its own here, as a shell's job would.
      {"SIGINT to the program's group", {{"FAKE_TAV_SIGNAL_PARENT", "2"}, {"FAKE_TAV_SIGNAL_GROUP", "1"}}, SIGINT, 15},
      {"SIGINT to the program and every CLI", {{"FAKE_TAV_SIGNAL_PARENT", "2"}, {"FAKE_TAV_SIGNAL_CLIS", "1"}}, SIGINT, 15},
      // A closing terminal can send SIGHUP twice: the second request ends every tree too.
      {"SIGHUP twice, 2 ms apart", {{"FAKE_TAV_SIGNAL_PARENT", "1"}, {"FAKE_TAV_SIGNAL_TWICE", "1"}}, SIGHUP, 10},
  };
  for (const Way& way : ways) {
    for (int run = 1; run <= way.runs; ++run) {
      SCOPED_TRACE(way.what + ", run " + std::to_string(run));
      Overrides behaviour = running;
      behaviour.insert(behaviour.end(), way.how.begin(), way.how.end());
      const Outcome outcome = run_pellimo({"--test-threads", "3"}, behaviour);
      EXPECT_EQ(outcome.process.signal, std::optional<int>(way.signal)) << "exit code " << outcome.process.code;
      EXPECT_EQ(outcome.process.stdout_bytes, "\nrunning 3 tests\n");
      EXPECT_EQ(pids_in(pid_dir_).size(), 3u);
      expect_no_child_running(pid_dir_);
      // A second request may leave homes; the first alone leaves none.
      if (way.signal != SIGHUP) {
        EXPECT_TRUE(tmp_is_empty());
      }
      ASSERT_FALSE(platform::remove_all(pid_dir_));
      ASSERT_FALSE(platform::create_dir(pid_dir_));
      ASSERT_FALSE(platform::remove_all(tmp_));
      ASSERT_FALSE(platform::create_dir(tmp_));
      if (HasFailure()) return;
    }
  }
}
#endif

// Without capture, the cases a stop abandons print nothing: not the failures that ending their CLIs
// causes, after the summary that never counted them.
TEST_F(ProcessTrees, AbandonedCasesPrintNothingAfterAStop) {
  const Overrides running = {{"UNSTABLE_OVERRIDE", "1"},
                             {"FAKE_TAV_PID_DIR", pid_dir_},
                             {"FAKE_TAV_AWAIT_PIDS", "3"},
                             {"FAKE_TAV_EXIT", "2"},
                             {"FAKE_TAV_SLEEP_UNLESS_ARG", "--message-file"},
                             {"FAKE_TAV_SLEEP_SECONDS", "60"}};
  const Outcome outcome = launch(
      pellimo_, {"-Z", "unstable-options", "--fail-fast", "--no-capture", "--test-threads", "3"}, running);
  EXPECT_EQ(outcome.process.code, 101u);
  // The case that failed on its own, and no other.
  EXPECT_EQ(occurrences(outcome.process.stderr_bytes, "panicked at"), 1u) << outcome.process.stderr_bytes;
  EXPECT_EQ(occurrences(outcome.process.stderr_bytes, "message_file_body_accepted"), 1u)
      << outcome.process.stderr_bytes;
  expect_no_child_running(pid_dir_);
  EXPECT_TRUE(tmp_is_empty());
}

// A launch time limit ends a CLI that hangs, or whose background child keeps its output open: the
// case fails with what the CLI wrote so far, and nothing of the tree is left.
// Each CLI must have started and written its pid before the limit: 1.5 s leaves room for a loaded
// machine, a sanitizer's start-up and wine's.
TEST_F(ProcessTrees, TheLaunchTimeLimitEndsAHangingTree) {
  const Overrides hanging = {{"TEST_LAUNCH_TIMEOUT", "1.5"},
                             {"FAKE_TAV_PID_DIR", pid_dir_},
                             {"FAKE_TAV_SLEEP_UNLESS_ARG", "--never-given"},
                             {"FAKE_TAV_SLEEP_SECONDS", "60"}};
  const Outcome hung = run_pellimo({"--test-threads", "3"}, hanging);
  EXPECT_EQ(hung.process.code, 101u);
  EXPECT_NE(hung.process.stdout_bytes.find("test result: FAILED. 0 passed; 3 failed"), std::string::npos)
      << hung.process.stdout_bytes;
  EXPECT_EQ(occurrences(hung.process.stdout_bytes, "command timed out after 1.5 s\n  command: "), 3u)
      << hung.process.stdout_bytes;
  EXPECT_EQ(pids_in(pid_dir_).size(), 3u);
  expect_nothing_left();

  if (platform::kPathSeparator == '/') {
    // The CLI exits at once, leaving a child that sleeps with the CLI's output open.
    const std::string cli = script("tav.sh", "FAKE_TAV_PID_DIR='" + pid_dir_ +
                                                 "' FAKE_TAV_SLEEP_UNLESS_ARG=--never-given "
                                                 "FAKE_TAV_SLEEP_SECONDS=60 \"" +
                                                 fake_ + "\" </dev/null &\necho started\n");
    const Outcome held = run_pellimo({"--test-threads", "3"},
                                {{"TEST_LAUNCH_TIMEOUT", "1.5"}, {std::string(kBuiltBinTav), cli}});
    EXPECT_EQ(held.process.code, 101u);
    EXPECT_EQ(occurrences(held.process.stdout_bytes, "command timed out after 1.5 s\n"), 3u)
        << held.process.stdout_bytes;
    EXPECT_EQ(occurrences(held.process.stdout_bytes, "\n  stdout: \"started\\n\"\n"), 3u) << held.process.stdout_bytes;
    EXPECT_EQ(pids_in(pid_dir_).size(), 3u);
    expect_nothing_left();
  }

  // The largest setting accepted never runs out: its deadline lies past the clock's range.
  const Outcome unbounded = run_pellimo({"--test-threads", "3"}, {{"TEST_LAUNCH_TIMEOUT", "9223372035"}});
  EXPECT_EQ(unbounded.process.code, 0u) << unbounded.process.stdout_bytes;

  // A setting that is not a time stops the program before any case runs.
  for (const std::string bad : {"abc", "0", "-1", "1.", ""}) {
    const Outcome refused = run_pellimo({}, {{"TEST_LAUNCH_TIMEOUT", bad}});
    EXPECT_EQ(refused.process.code, 101u);
    EXPECT_EQ(refused.process.stdout_bytes, "");
    EXPECT_EQ(refused.process.stderr_bytes, "error: TEST_LAUNCH_TIMEOUT is `" + bad +
                                                "`, should be a number of seconds above 0 (such as 30 or 2.5)\n");
  }
}

// The run's deadline ends the cases still running as a stop does (their trees ended, their homes
// removed), names each with how long it ran on standard error, leaves a whole XML document that
// names them as failures, and exits 101. The CLIs hang for a minute; 2.5 s leaves room for a loaded
// machine, a sanitizer's start-up and wine's to start them all.
TEST_F(ProcessTrees, TheRunDeadlineEndsTheRunningCasesAndNamesThem) {
  struct Row {
    std::string threads;
    Overrides deadline;
    std::string from;
    std::size_t running;  // the cases the deadline finds running; the others never start
  };
  const Row rows[] = {
      {"3", {{"TEST_RUN_DEADLINE", "2.5"}}, "TEST_RUN_DEADLINE, 2.50 s", 3},
      {"1", {{"TEST_TIMEOUT", "4.5"}}, "a little before TEST_TIMEOUT, 2.50 s", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    const std::string xml = platform::join_path(private_->path(), "report.xml");
    Overrides behaviour = {{"XML_OUTPUT_FILE", xml},
                           {"FAKE_TAV_PID_DIR", pid_dir_},
                           {"FAKE_TAV_SLEEP_UNLESS_ARG", "--never-given"},
                           {"FAKE_TAV_SLEEP_SECONDS", "60"}};
    behaviour.insert(behaviour.end(), row.deadline.begin(), row.deadline.end());
    const Outcome outcome = run_pellimo({"--test-threads", row.threads}, behaviour);
    EXPECT_EQ(outcome.process.code, 101u) << outcome.process.stderr_bytes;
    const std::string& err = outcome.process.stderr_bytes;
    EXPECT_EQ(err.rfind("error: the run's deadline (" + row.from + " after the start) passed; the cases still "
                        "running were ended:\n", 0), 0u) << err;
    EXPECT_EQ(occurrences(err, "_body_"), row.running) << err;
    EXPECT_EQ(occurrences(err, "\" ran for "), row.running) << err;
    EXPECT_EQ(occurrences(err, " cases did not start\n"), row.running == 3 ? 0u : 1u) << err;
    EXPECT_NE(outcome.process.stdout_bytes.find("test result: FAILED. 0 passed; " + std::to_string(row.running) +
                                                " failed"), std::string::npos)
        << outcome.process.stdout_bytes;
    auto document = platform::read_file(xml);
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(occurrences(document.value(), "<failure message=\"the run's deadline passed while this case ran"),
              row.running) << document.value();
    EXPECT_NE(document.value().find("</testsuites>\n"), std::string::npos) << document.value();
    EXPECT_EQ(pids_in(pid_dir_).size(), row.running);
    expect_nothing_left();
    ASSERT_FALSE(platform::remove_all(xml));
  }
}

}  // namespace
}  // namespace suite
