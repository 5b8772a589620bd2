// Drives harness_selftest (and harness_selftest_dynamic) through the command line and checks what
// reaches standard output, standard error and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "harness/launch/sandbox.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "testsupport/e2e.hpp"

namespace {

// The temporary files of an XML document still in the directory: none once a run came to its end.
std::vector<std::string> partial_files(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, ".partial") == 0) found.push_back(name);
  }
  return found;
}

constexpr std::string_view kHint = "note: run with `TEST_BACKTRACE=1` environment variable to display a backtrace\n";

struct Ran {
  int status = -1;  // exit code, or -1 when a signal ended the process
  std::optional<int> signal;
  std::string out;
  std::string err;
};

// Runs the selftest with `args`; the environment settings that change the harness are pinned so that
// the caller's environment does not leak in.
Ran selftest(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {},
             const char* variable = "HARNESS_SELFTEST") {
  platform::LaunchSpec launch;
  launch.program = e2e::built_program(variable);
  launch.args = std::move(args);
  launch.env_overrides = {{"TEST_BACKTRACE", "0"}, {"TEST_NOCAPTURE", "0"}, {"TEST_THREADS", "4"}};
  for (auto& e : env) launch.env_overrides.push_back(std::move(e));
  platform::ProcessOutput output = e2e::run_built(launch);
  Ran run;
  run.status = output.signal ? -1 : static_cast<int>(output.code);
  run.signal = output.signal;
  run.out = std::move(output.stdout_bytes);
  run.err = std::move(output.stderr_bytes);
  return run;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Where a line starts in `text`; npos when it is not there.
std::size_t line_at(const std::string& text, std::string_view line) {
  const std::string with_breaks = "\n" + std::string(line) + "\n";
  auto at = text.find(with_breaks);
  return at == std::string::npos ? at : at + 1;
}

TEST(Selftest, SerialRunsInRegistryOrderParallelReportsInCompletionOrder) {
  const Ran serial = selftest({"--test-threads", "1", "slow_case", "pass_quick"});
  EXPECT_EQ(serial.status, 0) << serial.out << serial.err;
  EXPECT_TRUE(has(serial.out, "\nrunning 2 tests\n"));
  ASSERT_NE(line_at(serial.out, "test slow_case ... ok"), std::string::npos) << serial.out;
  ASSERT_NE(line_at(serial.out, "test pass_quick ... ok"), std::string::npos) << serial.out;
  // Registry order: the slow case comes first, and the quick one waits for it in serial mode.
  EXPECT_LT(line_at(serial.out, "test slow_case ... ok"), line_at(serial.out, "test pass_quick ... ok"));

  const Ran parallel = selftest({"--test-threads", "2", "slow_case", "fail_second", "pass_quick"});
  EXPECT_EQ(parallel.status, 101);
  // The slow case starts alongside the others but reports last.
  EXPECT_LT(line_at(parallel.out, "test pass_quick ... ok"), line_at(parallel.out, "test slow_case ... ok"));
  EXPECT_LT(line_at(parallel.out, "test fail_second ... FAILED"), line_at(parallel.out, "test slow_case ... ok"));
}

TEST(Selftest, FailFastStopsAfterTheFirstFailure) {
  const Ran run = selftest({"-Z", "unstable-options", "--fail-fast", "--test-threads", "1", "fail_first", "fail_second",
                            "pass_quick"},
                           {{"UNSTABLE_OVERRIDE", "1"}});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "\nrunning 3 tests\n"));
  EXPECT_TRUE(has(run.out, "test fail_first ... FAILED\n"));
  EXPECT_FALSE(has(run.out, "test fail_second")) << run.out;
  EXPECT_FALSE(has(run.out, "test pass_quick")) << run.out;
  EXPECT_TRUE(has(run.out, "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured;")) << run.out;
}

TEST(Selftest, BenchIgnoresTestsAndMeasuresBenchmarks) {
  const Ran bench = selftest({"--bench", "bench_sum", "pass_quick", "fail_first"});
  EXPECT_EQ(bench.status, 0) << bench.out << bench.err;
  EXPECT_TRUE(has(bench.out, "test pass_quick ... ignored\n"));
  EXPECT_TRUE(has(bench.out, "test fail_first ... ignored\n"));
  EXPECT_TRUE(has(bench.out, "test bench_sum ... bench:")) << bench.out;
  EXPECT_TRUE(has(bench.out, " ns/iter (+/- ")) << bench.out;
  EXPECT_TRUE(has(bench.out, "0 passed; 0 failed; 2 ignored; 1 measured;")) << bench.out;
  // The benchmark comes after the tests.
  EXPECT_LT(bench.out.find("test fail_first"), bench.out.find("test bench_sum"));

  // Without --bench the benchmark runs once, as a test.
  const Ran as_test = selftest({"bench_sum"});
  EXPECT_EQ(as_test.status, 0);
  EXPECT_TRUE(has(as_test.out, "test bench_sum ... ok\n")) << as_test.out;
}

TEST(Selftest, BothStreamsAreCapturedInterleavedAndShownOnlyOnRequest) {
  const std::string block =
      "---- pass_prints_both_streams stdout ----\n"
      "out line 1\nerr line 1\nout line 2\nerr line 2\nout line 3\n";
  const Ran shown = selftest({"--show-output", "pass_prints_both_streams"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(has(shown.out, block)) << shown.out;
  EXPECT_EQ(count(shown.out, "out line 1"), 1u);
  EXPECT_EQ(shown.err, "");

  const Ran hidden = selftest({"pass_prints_both_streams"});
  EXPECT_FALSE(has(hidden.out, "line 1")) << hidden.out;
  EXPECT_EQ(hidden.err, "");
}

TEST(Selftest, AFailureShowsEarlierPrintsThenTheReportWithTheHintOnce) {
  const Ran run = selftest({"--test-threads", "2", "fail_first", "fail_second"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(has(run.out, "---- fail_first stdout ----\nbefore the failure\n\nthread 'fail_first' (")) << run.out;
  EXPECT_TRUE(has(run.out, "selftest_main.cpp:")) << run.out;
  EXPECT_TRUE(has(run.out, ":\nfirst failure message\n")) << run.out;
  EXPECT_TRUE(has(run.out, "\nthread 'fail_second' (")) << run.out;
  EXPECT_EQ(count(run.out, kHint), 1u) << run.out;

  const Ran traced = selftest({"--test-threads", "2", "fail_first", "fail_second"}, {{"TEST_BACKTRACE", "1"}});
  EXPECT_EQ(count(traced.out, kHint), 0u);
  EXPECT_EQ(count(traced.out, "stack backtrace:\n"), 2u) << traced.out;
}

TEST(Selftest, NoCaptureWritesStraightToTheConsole) {
  const Ran run = selftest({"--no-capture", "--test-threads", "1", "pass_prints_both_streams", "fail_first"});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "out line 1\n")) << run.out;
  EXPECT_TRUE(has(run.out, "out line 2\n"));
  EXPECT_TRUE(has(run.out, "before the failure\n"));
  EXPECT_TRUE(has(run.err, "err line 1\nerr line 2\n")) << run.err;
  EXPECT_TRUE(has(run.err, "\nthread 'fail_first' (")) << run.err;
  EXPECT_TRUE(has(run.err, "first failure message\n"));
  EXPECT_TRUE(has(run.out, "\nfailures:\n\nfailures:\n    fail_first\n")) << run.out;
  EXPECT_FALSE(has(run.out, "---- fail_first stdout ----"));

  const Ran by_env = selftest({"pass_prints_both_streams"}, {{"TEST_NOCAPTURE", "1"}});
  EXPECT_TRUE(has(by_env.out, "out line 3\n"));
}

TEST(Selftest, OutcomesOfFailureExpectationsAndPayloads) {
  const Ran run = selftest({"--test-threads", "1", "should_panic", "fail_non_text", "fail_returns", "fail_std",
                            "ignored"});
  EXPECT_EQ(run.status, 101);
  for (std::string_view line : {
           "test should_panic_any - should panic ... ok",
           "test should_panic_message - should panic ... ok",
           "test should_panic_message_mismatch - should panic ... FAILED",
           "test should_panic_non_text - should panic ... FAILED",
           "test should_panic_not_panicking - should panic ... FAILED",
           "test fail_non_text ... FAILED",
           "test fail_returns_status ... FAILED",
           "test fail_returns_text ... FAILED",
           "test fail_std_exception ... FAILED",
           "test ignored_plain ... ignored",
           "test ignored_with_reason ... ignored, needs a network",
       }) {
    EXPECT_NE(line_at(run.out, line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_TRUE(has(run.out,
                  "note: panic did not contain expected string\n"
                  "      panic message: \"other words\"\n"
                  " expected substring: \"expected words\""))
      << run.out;
  EXPECT_TRUE(has(run.out,
                  "note: expected panic with string value,\n"
                  " found non-string value: `int`\n"
                  "     expected substring: \"boom\""));
  EXPECT_TRUE(has(run.out, "note: test did not panic as expected at harness\\run\\selftest\\selftest_main.cpp:"));
  EXPECT_TRUE(has(run.out, "<non-text panic payload>\n"));
  EXPECT_TRUE(has(run.out, "\nthe widget was missing\n"));
  EXPECT_TRUE(has(run.out,
                  "the test returned a termination value with a non-zero status code (3) which indicates a failure\n"));
  EXPECT_TRUE(has(run.out, "\nruntime trouble\n"));
  EXPECT_TRUE(has(run.out, "test result: FAILED. 2 passed; 7 failed; 2 ignored; 0 measured;")) << run.out;
}

TEST(Selftest, AThreadThatPanicsAfterPassingFailsTheCase) {
  const Ran run = selftest({"panic_after_success"});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "test panic_after_success ... FAILED\n")) << run.out;
  EXPECT_TRUE(has(run.out, "---- panic_after_success stdout ----\nnote: panicked after reporting success\n")) << run.out;
  // The capture was gone by then, so the report went to the console.
  EXPECT_TRUE(has(run.err, "\nthread 'panic_after_success' (")) << run.err;
  EXPECT_TRUE(has(run.err, "cleanup failed after the case passed\n"));
}

TEST(Selftest, AFailureThatCannotUnwindShowsTheCapturedOutputBeforeAborting) {
  const Ran run = selftest({"--ignored", "terminate_in_noexcept"});
#ifdef _WIN32
  // The C runtime's abort ends the process with exit code 3.
  EXPECT_EQ(run.status, 3);
#else
  EXPECT_EQ(run.signal, SIGABRT);
#endif
  EXPECT_TRUE(has(run.out, "printed before terminate\n")) << run.out;
  EXPECT_TRUE(has(run.err, "\nthread 'terminate_in_noexcept' (")) << run.err;
  EXPECT_TRUE(has(run.err, "failure inside a noexcept function\n")) << run.err;
}

TEST(Selftest, ExitStatusesAndMessages) {
  const Ran ok = selftest({"pass_quick"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_TRUE(has(ok.out, "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 18 filtered out; finished in "));

  const Ran nothing = selftest({"no_such_case"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_TRUE(has(nothing.out, "\nrunning 0 tests\n"));

  const Ran list = selftest({"--list", "bench_sum", "pass_quick"});
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(has(list.out, "bench_sum: benchmark\npass_quick: test\n")) << list.out;

  const Ran help = selftest({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(has(help.out, "--test-threads")) << help.out;

  const Ran bad = selftest({"--bogus"});
  EXPECT_EQ(bad.status, 101);
  EXPECT_EQ(bad.err, "error: Unrecognized option: 'bogus'\n");
  EXPECT_EQ(bad.out, "");

  const Ran threads = selftest({"pass_quick"}, {{"TEST_THREADS", "abc"}});
  EXPECT_EQ(threads.status, 101);
  EXPECT_TRUE(has(threads.err, "\nthread 'main' (")) << threads.err;
  EXPECT_TRUE(has(threads.err, "TEST_THREADS is `abc`, should be a positive integer.\n")) << threads.err;
  EXPECT_EQ(threads.out, "");

  const Ran forced = selftest({"-Z", "unstable-options", "--force-run-in-process", "pass_quick"},
                              {{"UNSTABLE_OVERRIDE", "1"}});
  EXPECT_EQ(forced.status, 0);
  EXPECT_TRUE(has(forced.out, "test pass_quick ... ok\n"));
}

TEST(Selftest, LogFileFailuresAreIoErrors) {
  auto tmp = platform::temp_dir();
  ASSERT_TRUE(tmp);
  const std::string missing = platform::join_path(platform::join_path(tmp.value(), "no-such-dir-for-harness"), "log");

  const Ran run = selftest({"--logfile", missing, "pass_quick"});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.err, "warning: `--logfile` is deprecated")) << run.err;
  EXPECT_TRUE(has(run.err, "error: an I/O error occurred while running the tests: ")) << run.err;
  EXPECT_EQ(run.out, "");

  const Ran list = selftest({"--list", "--logfile", missing});
  EXPECT_EQ(list.status, 101);
  EXPECT_TRUE(has(list.err, "error: io error when listing tests: ")) << list.err;
}

TEST(Selftest, TheStaticEntryRefusesBodiesThatAreNotPlainFunctions) {
  const Ran run = selftest({}, {}, "HARNESS_SELFTEST_DYNAMIC");
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(has(run.err, "\nthread 'main' (")) << run.err;
  EXPECT_TRUE(has(run.err, "non-static tests were passed to the static entry point")) << run.err;
}

}  // namespace

// Bazel's sharding protocol and XML_OUTPUT_FILE, simulated through the environment.
namespace {

const std::vector<std::string> kShardedCases = {"pass_quick", "fail_second", "should_panic_any", "fail_first",
                                                "should_panic_message"};

// The names of the cases a run reported, from its "test NAME ... " lines (not the summary line).
std::vector<std::string> reported_cases(const std::string& out) {
  std::vector<std::string> names;
  for (std::size_t at = out.find("\ntest "); at != std::string::npos; at = out.find("\ntest ", at + 1)) {
    const std::size_t start = at + 6;
    const std::size_t end = out.find(' ', start);
    if (end != std::string::npos && out.compare(start, end - start, "result:") != 0) {
      names.push_back(out.substr(start, end - start));
    }
  }
  return names;
}

TEST(Sharding, EveryCaseRunsInExactlyOneShardAndTheSplitIsStable) {
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string dir = home.value().path();
  std::vector<std::string> all;
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const std::string status_file = platform::join_path(dir, "status" + std::to_string(index));
    const std::vector<std::pair<std::string, std::string>> env = {{"TEST_TOTAL_SHARDS", "3"},
                                                                   {"TEST_SHARD_INDEX", std::to_string(index)},
                                                                   {"TEST_SHARD_STATUS_FILE", status_file}};
    std::vector<std::string> args = {"--exact", "--test-threads", "1"};
    args.insert(args.end(), kShardedCases.begin(), kShardedCases.end());
    const Ran first = selftest(args, env);
    const Ran again = selftest(args, env);
    const std::vector<std::string> names = reported_cases(first.out);
    EXPECT_EQ(names, reported_cases(again.out));
    EXPECT_TRUE(platform::is_regular_file(status_file)) << status_file;
    EXPECT_TRUE(has(first.out, "\nrunning " + std::to_string(names.size()) + " test")) << first.out;
    all.insert(all.end(), names.begin(), names.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<std::string> expected = kShardedCases;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

TEST(Sharding, MalformedShardVariablesStopTheRun) {
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string_view> cases[] = {
      {{{"TEST_TOTAL_SHARDS", "2"}}, "error: TEST_SHARD_INDEX must be set together with TEST_TOTAL_SHARDS\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "error: TEST_SHARD_INDEX must be below TEST_TOTAL_SHARDS (index 2, total 2)\n"},
      {{{"TEST_TOTAL_SHARDS", "x"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS must be an unsigned number, got \"x\" (error: invalid digit found in string)\n"},
  };
  for (const auto& [env, message] : cases) {
    const Ran run = selftest({"pass_quick"}, env);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
}

TEST(XmlOutputFile, HoldsAJunitDocumentBesideTheConsoleReport) {
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string xml = platform::join_path(home.value().path(), "report.xml");
  const Ran run = selftest({"--exact", "--test-threads", "1", "pass_quick", "fail_second"}, {{"XML_OUTPUT_FILE", xml}});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "\ntest pass_quick ... ok\n")) << run.out;
  auto read = platform::read_file(xml);
  ASSERT_TRUE(read.ok()) << xml;
  const std::string& document = read.value();
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << document;
  EXPECT_TRUE(has(document, "name=\"pass_quick\"")) << document;
  EXPECT_TRUE(has(document, "name=\"fail_second\"")) << document;
  EXPECT_TRUE(has(document, "failures=\"1\"")) << document;
}

// Runs a tool of the system (ln, mkfifo, a reader of a FIFO) for a fixture, for at most 20 seconds;
// its standard output, or nothing when it fails.
std::optional<std::string> run_tool(std::string program, std::vector<std::string> args) {
  platform::LaunchSpec tool;
  tool.program = std::move(program);
  tool.args = std::move(args);
  tool.time_limit = std::chrono::seconds(20);
  auto ran = platform::run_process(tool);
  if (!ran.ok() || !ran.value().success()) return std::nullopt;
  return std::move(ran.value().stdout_bytes);
}

std::string read_or_empty(const std::string& path) {
  auto read = platform::read_file(path);
  return read.ok() ? read.value() : std::string();
}

// Where the document cannot go is found before any case runs, and nothing there is changed.
TEST(XmlOutputFile, ATargetThatCannotBeWrittenStopsTheRunBeforeAnyCase) {
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string dir = platform::join_path(home.value().path(), "dir");
  ASSERT_FALSE(platform::create_dir_all(platform::join_path(dir, "sub")));
  const std::string missing_parent = platform::join_path(platform::join_path(home.value().path(), "absent"), "t.xml");
  for (const std::string& xml : {dir, missing_parent}) {
    SCOPED_TRACE(xml);
    const Ran run = selftest({"--exact", "pass_quick"}, {{"XML_OUTPUT_FILE", xml}});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("error: an I/O error occurred while running the tests: XML_OUTPUT_FILE \"" + xml + "\": ", 0),
              0u)
        << run.err;
  }
  EXPECT_TRUE(platform::exists(platform::join_path(dir, "sub")));
  EXPECT_FALSE(platform::exists(dir + ".partial"));
  EXPECT_FALSE(platform::exists(platform::join_path(home.value().path(), "absent")));
}

// A link at the path is written through, and a link planted where an earlier version put its partial
// file leads nowhere: the temporary file is always a new one.
TEST(XmlOutputFile, ALinkIsWrittenThroughAndAPlantedPartialLinkIsNeverFollowed) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "symbolic links made by ln";
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string dir = home.value().path();
  const std::string xml = platform::join_path(dir, "test.xml");
  const std::string real = platform::join_path(dir, "real.xml");
  const std::string victim = platform::join_path(dir, "victim");
  ASSERT_FALSE(platform::write_file(real, "old"));
  ASSERT_FALSE(platform::write_file(victim, "precious"));
  ASSERT_TRUE(run_tool("ln", {"-s", "real.xml", xml}));
  ASSERT_TRUE(run_tool("ln", {"-s", "victim", xml + ".partial"}));
  ASSERT_TRUE(run_tool("ln", {"-s", "victim", real + ".partial"}));
  const Ran run = selftest({"--exact", "pass_quick"}, {{"XML_OUTPUT_FILE", xml}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(read_or_empty(real), "name=\"pass_quick\"")) << read_or_empty(real);
  EXPECT_EQ(read_or_empty(xml), read_or_empty(real));
  EXPECT_EQ(read_or_empty(victim), "precious");
  // The dangling link names where the document goes.
  ASSERT_FALSE(platform::remove_file(real));
  const Ran again = selftest({"--exact", "pass_quick"}, {{"XML_OUTPUT_FILE", xml}});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(has(read_or_empty(real), "name=\"pass_quick\"")) << read_or_empty(real);
}

// A FIFO (as a device would be) is written where it is, never replaced by a file, and a write that
// fails there fails the run.
TEST(XmlOutputFile, AFifoIsWrittenInPlaceAndAWriteErrorFailsTheRun) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "FIFOs made by mkfifo";
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string fifo = platform::join_path(home.value().path(), "test.xml");
  ASSERT_TRUE(run_tool("mkfifo", {fifo}));
  std::optional<std::string> document;
  std::thread reader([&] { document = run_tool("cat", {fifo}); });
  const Ran run = selftest({"--exact", "pass_quick"}, {{"XML_OUTPUT_FILE", fifo}});
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(document.has_value());
  EXPECT_TRUE(has(*document, "name=\"pass_quick\"")) << *document;
  EXPECT_TRUE(platform::exists(fifo));
  EXPECT_FALSE(platform::is_regular_file(fifo));

  // The reader goes as soon as it came, long before the document, which then meets a broken pipe.
  std::thread leaving([&] { (void)run_tool("sh", {"-c", ": < \"$1\"", "sh", fifo}); });
  const Ran broken = selftest({"--exact", "slow_case"}, {{"XML_OUTPUT_FILE", fifo}});
  leaving.join();
  EXPECT_EQ(broken.status, 101);
  EXPECT_TRUE(has(broken.err, "error: an I/O error occurred while running the tests: ")) << broken.err;
  EXPECT_FALSE(platform::is_regular_file(fifo));
}

// The file that tells a premature exit is the harness's own: whatever else the path names is refused
// before anything runs, whatever the command, and left as it was.
TEST(TestRunnerProtocol, APrematureExitPathThatIsNotAFileOfOursIsRefusedAndKept) {
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string dir = platform::join_path(home.value().path(), "dir");
  const std::string kept = platform::join_path(platform::join_path(dir, "sub"), "kept");
  const std::string data = platform::join_path(home.value().path(), "notes");
  const std::string absent = platform::join_path(home.value().path(), "absent");
  ASSERT_FALSE(platform::create_dir_all(platform::join_path(dir, "sub")));
  ASSERT_FALSE(platform::write_file(kept, "kept"));
  ASSERT_FALSE(platform::write_file(data, "notes"));
  const std::vector<std::vector<std::string>> commands = {{"--list"}, {"--help"}, {"--exact", "pass_quick"}};
  for (const std::string& premature : {dir, data, platform::join_path(absent, "premature")}) {
    for (const auto& args : commands) {
      SCOPED_TRACE(premature + " " + args[0]);
      const Ran run = selftest(args, {{"TEST_PREMATURE_EXIT_FILE", premature}});
      EXPECT_EQ(run.status, 101);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.rfind("error: cannot create the premature exit file (TEST_PREMATURE_EXIT_FILE): ", 0), 0u)
          << run.err;
    }
  }
  EXPECT_EQ(read_or_empty(kept), "kept");
  EXPECT_EQ(read_or_empty(data), "notes");
  EXPECT_FALSE(platform::exists(absent));

  // An empty file an earlier, killed run left is the marker this run takes and removes.
  const std::string stale = platform::join_path(home.value().path(), "stale");
  ASSERT_FALSE(platform::write_file(stale, ""));
  const Ran run = selftest({"--list"}, {{"TEST_PREMATURE_EXIT_FILE", stale}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(platform::exists(stale));
}

// Bazel's --test_filter=a:b: each part selects as a command-line filter would; a part that matches no
// case of the program stops the run before any case, while a command-line filter still may match nothing.
TEST(TestRunnerProtocol, FilterPartsSplitAtColonsAndAPartMatchingNothingFails) {
  Ran run = selftest({"--test-threads", "1"}, {{"TESTBRIDGE_TEST_ONLY", "pass_quick:fail_second"}});
  EXPECT_EQ(run.status, 101) << run.err;
  EXPECT_EQ(reported_cases(run.out), (std::vector<std::string>{"fail_second", "pass_quick"}));

  const std::pair<std::string, std::string> refused[] = {
      {"pass_quick:no_such_case", "error: TESTBRIDGE_TEST_ONLY (the test runner's filter) \"pass_quick:no_such_case\" "
                                  "selects no case: nothing matches \"no_such_case\"\n"},
      {"typo", "error: TESTBRIDGE_TEST_ONLY (the test runner's filter) \"typo\" selects no case: nothing matches "
               "\"typo\"\n"},
      {":", "error: TESTBRIDGE_TEST_ONLY (the test runner's filter) \":\" names no filter\n"},
  };
  for (const auto& [filter, message] : refused) {
    SCOPED_TRACE(filter);
    run = selftest({"--test-threads", "1"}, {{"TESTBRIDGE_TEST_ONLY", filter}});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  // Without the runner's filter, a filter that matches nothing runs nothing and passes, as before.
  run = selftest({"--test-threads", "1", "no_such_case"}, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(reported_cases(run.out), std::vector<std::string>{});
}

// The rest of what Bazel hands a test: its filter, its temporary directory, the file that tells a
// premature exit, and an XML file that is never left cut short.
TEST(TestRunnerProtocol, FilterTemporaryDirectoryPrematureExitAndAWholeXmlFile) {
  auto home = harness::SandboxHome::create();
  ASSERT_TRUE(home.ok());
  const std::string dir = home.value().path();
  const std::string premature = platform::join_path(dir, "premature");
  const std::string xml = platform::join_path(dir, "test.xml");

  // The runner's filter selects as a command-line filter would, unless the command line has its own.
  Ran run = selftest({"--test-threads", "1"}, {{"TESTBRIDGE_TEST_ONLY", "pass_quick"},
                                               {"TEST_PREMATURE_EXIT_FILE", premature},
                                               {"XML_OUTPUT_FILE", xml}});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(reported_cases(run.out), std::vector<std::string>{"pass_quick"});
  // A run that came to its end removes the file it was given.
  EXPECT_FALSE(platform::exists(premature));
  EXPECT_TRUE(platform::is_regular_file(xml));
  EXPECT_EQ(partial_files(dir), std::vector<std::string>{});
  run = selftest({"--exact", "--test-threads", "1", "fail_first"}, {{"TESTBRIDGE_TEST_ONLY", "pass_quick"}});
  EXPECT_EQ(reported_cases(run.out), std::vector<std::string>{"fail_first"});

  if (platform::kPathSeparator != '/') return;
  // Ended by the runner's timeout (SIGTERM) in the middle of its case: the premature-exit file stays,
  // and no XML file is left holding only the start of a document. The signal comes once the XML
  // document has been begun (its temporary "<file>.<random>.partial" exists), not after a fixed delay:
  // a sanitized program on a loaded machine can take longer than any such delay to get that far.
  ASSERT_FALSE(platform::remove_all(xml));
  platform::LaunchSpec ended;
  ended.program = "/bin/sh";
  ended.args = {"-c",
                "\"$0\" --exact slow_case & pid=$!\n"
                "begun() { for f in \"$XML_OUTPUT_FILE\".*.partial; do [ -e \"$f\" ] && return 0; done; return 1; }\n"
                "while ! begun && kill -0 $pid 2>/dev/null; do sleep 0.01; done\n"
                "kill -s TERM $pid\n"
                "wait $pid\n",
                e2e::built_program("HARNESS_SELFTEST")};
  ended.env_overrides = {{"TEST_PREMATURE_EXIT_FILE", premature}, {"XML_OUTPUT_FILE", xml}};
  const platform::ProcessOutput output = e2e::run_built(ended);
  // The shell's status for a child ended by SIGTERM: the run was cut short, and by that signal.
  EXPECT_EQ(output.code, 128u + SIGTERM) << output.stdout_bytes;
  EXPECT_TRUE(platform::exists(premature));
  EXPECT_FALSE(platform::exists(xml));
}

}  // namespace
