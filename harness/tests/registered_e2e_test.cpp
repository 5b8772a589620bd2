// Runs programs whose cases the markers registered, through the ready-made main, and checks what a
// user reads: explained failures, refused duplicates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/launch/sandbox.hpp"
#include "platform/fs.hpp"
#include "testsupport/e2e.hpp"

namespace {

// The two streams are kept apart because the tests also check which one a message went to, and
// that the other stayed empty.
struct Ran {
  std::uint32_t code = 0;
  std::string out;
  std::string err;
};

// Runs one built program to its end and collects what it left. `variable` is the key by which
// e2e::built_program finds the program, not a path.
Ran run(const char* variable, std::vector<std::string> args,
        std::vector<std::pair<std::string, std::string>> env = {}) {
  platform::LaunchSpec launch;
  launch.program = e2e::built_program(variable);
  launch.args = std::move(args);
  // Fixed for each run so that the output can be compared as text: no backtraces, captured output
  // and one thread. The caller's own variables are appended after these.
  launch.env_overrides = {{"TEST_BACKTRACE", "0"}, {"TEST_NOCAPTURE", "0"}, {"TEST_THREADS", "1"}};
  for (auto& e : env) launch.env_overrides.push_back(std::move(e));
  platform::ProcessOutput output = e2e::run_built(launch);
  return Ran{output.code, std::move(output.stdout_bytes), std::move(output.stderr_bytes)};
}

// Lets a test pin a fragment of the output and leave open the parts that differ between runs.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RegisteredE2e, AFailedCheckShowsTheExpressionAndBothSides) {
  const Ran ran = run("REGISTERED_SAMPLE", {"check_shows_both_sides"});
  EXPECT_EQ(ran.code, 101u);
  // What stands between this fragment and the `)` that opens the next one is left unchecked.
  EXPECT_TRUE(has(ran.out, "' (")) << ran.out;
  // The position is that of the second CHECK in registered_sample.cpp, so adding or removing lines
  // above it there changes this text. The first CHECK holds, as the listed text has 12 characters.
  // In the diff the shared line has no mark and the line found only on the right has a `+`.
  EXPECT_TRUE(has(ran.out, ") panicked at harness/tests/registered_sample.cpp:19:3:\n"
                           "check failed: listed == \"1. buy milk\\n2. call Ann\\n\"\n"
                           "  left:  \"1. buy milk\\n\"\n"
                           "  right: \"1. buy milk\\n2. call Ann\\n\"\n"
                           "  diff (- left, + right):\n"
                           "      \"1. buy milk\\n\"\n"
                           "    + \"2. call Ann\\n\"\n"))
      << ran.out;
}

TEST(RegisteredE2e, AnExceptionIsReportedWithItsTypeMessageAndTheCasesPosition) {
  const Ran ran = run("REGISTERED_SAMPLE", {"exception_names_its_type"});
  EXPECT_EQ(ran.code, 101u);
  // An exception does not say where it was thrown, so the report gives the position of the case's
  // name: column 6, right after `TEST(`.
  EXPECT_TRUE(has(ran.out, ") panicked at harness/tests/registered_sample.cpp:22:6:\n"
                           "std::runtime_error: the list file is corrupt\n"))
      << ran.out;
}

TEST(RegisteredE2e, ATableRunsOneCasePerRowAndASkipIsIgnoredWithItsReason) {
  // Each argument selects by part of a name: `sums` takes both rows and `skipped` takes
  // skipped_at_run_time, but not skip_on_another_thread. That gives the one passed, one failed and
  // one ignored below.
  const Ran ran = run("REGISTERED_SAMPLE", {"sums", "skipped"});
  EXPECT_EQ(ran.code, 101u);
  EXPECT_TRUE(has(ran.out, "\ntest skipped_at_run_time ... ignored, needs a feature this machine lacks\n")) << ran.out;
  EXPECT_TRUE(has(ran.out, "\ntest sums::small ... ok\n")) << ran.out;
  EXPECT_TRUE(has(ran.out, "\ntest sums::wrong ... FAILED\n")) << ran.out;
  // The row `wrong` holds 2, 2 and 5, so the sum on the left is 4.
  EXPECT_TRUE(has(ran.out, "check failed: row.a + row.b == row.total\n  left:  4\n  right: 5\n")) << ran.out;
  EXPECT_TRUE(has(ran.out, "test result: FAILED. 1 passed; 1 failed; 1 ignored;")) << ran.out;
  const Ran listed = run("REGISTERED_SAMPLE", {"--list", "--format", "terse"});
  EXPECT_TRUE(has(listed.out, "sums::small: test\nsums::wrong: test\n")) << listed.out;
}

TEST(RegisteredE2e, ASkipWhereItCannotEndTheCaseIsNamedWithItsReasonAndCall) {
  // The case is marked `ignore`, so it runs only with --ignored.
  const Ran ran = run("REGISTERED_SAMPLE", {"--ignored", "--exact", "skip_on_another_thread"});
  // The process ends inside the case, before a summary can be printed, and the message is then
  // looked for on standard error.
  EXPECT_FALSE(has(ran.out, "test result:")) << ran.out;
  // The reason holds a line feed, which must appear escaped so that the call stays on one line.
  // Column 33 is the parenthesis after `skip` in the sample.
  EXPECT_TRUE(has(ran.err, " panicked at harness/tests/registered_sample.cpp:36:33:\n"
                           "harness::skip(\"no\\nfeature\") was called where it cannot end a case"))
      << ran.err;
}

TEST(RegisteredE2e, AnOutputCheckNamesTheLaunchItsEndingAndADiff) {
  const Ran ran = run("REGISTERED_SAMPLE", {"--exact", "output_check_explains"},
                      {{"REGISTERED_CHILD", e2e::built_program("PLATFORM_TEST_CHILD")}});
  EXPECT_EQ(ran.code, 101u);
  // `env -i` stands for the cleared environment of the launch. The rest of the command is not
  // compared.
  EXPECT_TRUE(has(ran.out, "standard output is not the expected text\n  command: env -i ")) << ran.out;
  // The child echoes its input, 10 then 9, while the case expects 9 then 10. The diff keeps the 10
  // as the shared line, so the 9 is removed before it and added after it.
  EXPECT_TRUE(has(ran.out, "\n  status: exit code 0\n"
                           "  stdin: \"10\\n9\\n\"\n"
                           "  expected: \"9\\n10\\n\"\n"
                           "  actual:   \"10\\n9\\n\"\n"
                           "  diff (- expected, + actual):\n"
                           "    - \"9\\n\"\n"
                           "      \"10\\n\"\n"
                           "    + \"9\\n\"\n"
                           "  stderr: \"\"\n"))
      << ran.out;
}

// The runs share one directory and their order matters: the snapshot is missing, then refused
// switches must not create it, then an update writes it, and the last run without the switch must
// find it equal.
TEST(RegisteredE2e, AMissingSnapshotFailsUntilAnUpdateWritesIt) {
  auto made = harness::SandboxHome::create();
  ASSERT_TRUE(made.ok());
  const std::string directory = made.value().path();
  const std::string file = platform::join_path(directory, "sample.snap");
  const std::vector<std::pair<std::string, std::string>> env = {{"REGISTERED_SNAPSHOTS", directory}};
  const Ran missing = run("REGISTERED_SAMPLE", {"--exact", "snapshot_of_a_text"}, env);
  EXPECT_EQ(missing.code, 101u);
  EXPECT_TRUE(has(missing.out, "snapshot " + file + " does not exist\n")) << missing.out;
  // A switch's value other than 1 or 0 stops the program before any case, and writes nothing.
  for (const char* value : {"false", "no", ""}) {
    // A fresh copy for each value, so that the switch is set once per run.
    auto with_word = env;
    with_word.emplace_back("UPDATE_SNAPSHOTS", value);
    const Ran refused = run("REGISTERED_SAMPLE", {"--exact", "snapshot_of_a_text"}, with_word);
    EXPECT_EQ(refused.code, 101u);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, std::string("error: UPDATE_SNAPSHOTS is `") + value + "`, should be 1 (on) or 0 (off)\n");
    EXPECT_FALSE(platform::exists(file));
  }
  auto with_update = env;
  with_update.emplace_back("UPDATE_SNAPSHOTS", "1");
  EXPECT_EQ(run("REGISTERED_SAMPLE", {"--exact", "snapshot_of_a_text"}, with_update).code, 0u);
  const auto written = platform::read_file(file);
  ASSERT_TRUE(written.ok());
  // The case hands over "line one\r\nline two\n", so the CR LF has become a line feed in the file.
  // The run after this one shows that the same text still matches it.
  EXPECT_EQ(written.value(), "line one\nline two\n");
  EXPECT_EQ(run("REGISTERED_SAMPLE", {"--exact", "snapshot_of_a_text"}, env).code, 0u);
}

// With TEST_UNUSED_SNAPSHOTS a run of every case lists the snapshot files no case read (a case renamed
// leaves its file behind); a filtered run lists none and says why.
TEST(RegisteredE2e, ARunOfEveryCaseListsTheSnapshotFilesNoCaseRead) {
  auto made = harness::SandboxHome::create();
  ASSERT_TRUE(made.ok());
  const std::string directory = made.value().path();
  // write_file gives a false value on success, hence ASSERT_FALSE.
  ASSERT_FALSE(platform::write_file(platform::join_path(directory, "sample.snap"), "line one\nline two\n"));
  ASSERT_FALSE(platform::write_file(platform::join_path(directory, "renamed_case.snap"), "old\n"));
  // Lacks the .snap ending, so it must not be counted: the warning below speaks of one file, the
  // renamed case's.
  ASSERT_FALSE(platform::write_file(platform::join_path(directory, "notes.txt"), "not a snapshot\n"));
  const std::vector<std::pair<std::string, std::string>> env = {{"REGISTERED_SNAPSHOTS", directory},
                                                                {"TEST_UNUSED_SNAPSHOTS", "1"}};
  // No filter, which the listing requires. The exit code is not checked, as the sample has cases
  // that fail on purpose.
  const Ran full = run("REGISTERED_SAMPLE", {}, env);
  EXPECT_TRUE(has(full.err, "warning: 1 snapshot file no case read in this run:\n    " +
                                platform::join_path(directory, "renamed_case.snap") + "\n"))
      << full.err;
  // The sample's failing cases do not reach a snapshot check, which the listing says.
  EXPECT_TRUE(has(full.err, " failed or ignored cases may not have reached their snapshot checks)\n")) << full.err;

  const Ran filtered = run("REGISTERED_SAMPLE", {"snapshot_of_a_text"}, env);
  EXPECT_EQ(filtered.code, 0u) << filtered.out;
  // Compares the whole of standard error, so a list of files beside the note would fail too.
  EXPECT_EQ(filtered.err, "note: TEST_UNUSED_SNAPSHOTS lists snapshot files only after a run of every case; this "
                          "run had a filter or a shard\n");
  // The unread file is still there, but without the switch nothing may be said about it.
  const Ran unasked = run("REGISTERED_SAMPLE", {}, {{"REGISTERED_SNAPSHOTS", directory}});
  EXPECT_FALSE(has(unasked.err, "renamed_case")) << unasked.err;
}

// With TEST_KEEP_HOMES only a failure keeps its home (a skip is none), and the note names the home
// where it is: in the test's outputs, moved there even from another file system (/dev/shm is a tmpfs
// beside the disk that holds the temporary directory, as Bazel's sandbox is beside its outputs).
TEST(RegisteredE2e, AKeptHomeIsWhereTheNoteSaysAndOnlyAFailureKeepsOne) {
  auto made = harness::SandboxHome::create();
  ASSERT_TRUE(made.ok());
  const std::string runner_tmp = made.value().path();
  // Cuts the path out of the note, from the end of the fixed text to the end of that line. Gives
  // an empty string when there is no note, which the prefix checks below then refuse.
  const auto kept_path = [](const std::string& err) {
    const std::string note = "note: the home of this failing case is kept: ";
    const std::size_t at = err.find(note);
    if (at == std::string::npos) return std::string();
    return err.substr(at + note.size(), err.find('\n', at) - at - note.size());
  };
  // Counts the entries directly in the runner's temporary directory, read anew at each call.
  const auto homes_left = [&] {
    return std::distance(std::filesystem::directory_iterator(runner_tmp), std::filesystem::directory_iterator());
  };
  // Runs the case with the given ending, with homes kept on failure and the runner's temporary
  // directory set to the one watched by homes_left.
  const auto ending = [&](const char* how, std::vector<std::pair<std::string, std::string>> env) {
    env.insert(env.end(), {{"REGISTERED_ENDING", how}, {"TEST_KEEP_HOMES", "1"}, {"TEST_TMPDIR", runner_tmp}});
    return run("REGISTERED_SAMPLE", {"--exact", "home_then_an_ending"}, env);
  };

  const Ran skipped = ending("skip", {});
  EXPECT_EQ(skipped.code, 0u) << skipped.out;
  EXPECT_EQ(kept_path(skipped.err + skipped.out), "") << skipped.err;
  EXPECT_EQ(homes_left(), 0);

  // The move between file systems is tested only where this directory exists; elsewhere the block
  // is passed over.
  if (std::filesystem::is_directory("/dev/shm")) {
    auto outputs = harness::SandboxHome::create_in("/dev/shm");
    ASSERT_TRUE(outputs.ok()) << outputs.error().debug();
    const Ran failed = ending("fail", {{"TEST_UNDECLARED_OUTPUTS_DIR", outputs.value().path()}});
    EXPECT_EQ(failed.code, 101u);
    const std::string kept = kept_path(failed.err + failed.out);
    EXPECT_EQ(kept.rfind(outputs.value().path(), 0), 0u) << failed.err << failed.out;
    // The file lies one folder deep in the home, so this shows that the tree was moved with its
    // contents.
    const auto moved = platform::read_file(platform::join_path(platform::join_path(kept, "notes"), "today.txt"));
    EXPECT_TRUE(moved.ok() && moved.value() == "buy milk\n") << kept;
    // The home must be gone from its first place: a copy left behind would count as 1.
    EXPECT_EQ(homes_left(), 0);
  }
  // Without a directory for outputs the home stays where it was made. This run comes last because
  // the home it leaves would upset the zero expected by homes_left.
  const Ran failed = ending("fail", {});
  const std::string kept = kept_path(failed.err + failed.out);
  EXPECT_EQ(kept.rfind(runner_tmp, 0), 0u) << failed.err << failed.out;
  EXPECT_TRUE(platform::exists(kept)) << kept;
}

// The program's own line goes out before the report, whether the run constructs the C++ streams (a
// case runs) or not (no case, a listing).
TEST(RegisteredE2e, WhatTheProgramPrintedBeforeTheHarnessStartedComesFirst) {
#ifdef _WIN32
  const std::string banner = "banner\r\n";  // C's standard output is in text mode there
#else
  const std::string banner = "banner\n";
#endif
  // One case that passes, a filter that matches nothing, and a listing. Each exits with 0.
  const std::vector<std::vector<std::string>> commands = {
      {"--exact", "sums::small"}, {"--exact", "no_case_has_this_name"}, {"--list"}};
  for (const auto& args : commands) {
    const Ran ran = run("REGISTERED_SAMPLE", args, {{"REGISTERED_BANNER", "1"}});
    EXPECT_EQ(ran.code, 0u) << args[0];
    EXPECT_EQ(ran.out.substr(0, banner.size()), banner) << ran.out;
    // The search starts at 1 to pass over the banner at the front and find a second one, as text
    // printed twice would show.
    EXPECT_EQ(ran.out.find("banner", 1), std::string::npos) << ran.out;
  }
}

TEST(RegisteredE2e, TwoCasesOfOneNameAreRefusedNamingBothPositions) {
  const Ran ran = run("REGISTERED_TWINS", {});
  EXPECT_EQ(ran.code, 101u);
  EXPECT_EQ(ran.out, "");
  // Either file may be registered first, so the order is read from the message and the expected
  // text is built to match. The text is still compared whole.
  const bool a_first = ran.err.find("registered_twin_a") < ran.err.find("registered_twin_b");
  // Both names start at column 6. The second is one line lower because its file opens a namespace
  // first, and that namespace does not make the two names differ.
  const std::string a = "harness/tests/registered_twin_a.cpp:4:6";
  const std::string b = "harness/tests/registered_twin_b.cpp:5:6";
  EXPECT_EQ(ran.err, "error: more than one case of one name: `twin` is registered at " + (a_first ? a : b) +
                         " and at " + (a_first ? b : a) + "\n");
}

// Listed, the row would be two lines, and a CTest discovery would make an entry of the second that runs
// nothing, losing the case: the program refuses to start, naming the row.
TEST(RegisteredE2e, ARowNamedWithALineEndIsRefusedNamingItsRow) {
  // The first argument list is empty, a plain run; the second is a listing. Both must be refused
  // with the same message and nothing on standard output.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--list", "--format", "terse"}}) {
    const Ran ran = run("REGISTERED_UNFIT", args);
    EXPECT_EQ(ran.code, 101u);
    EXPECT_EQ(ran.out, "");
    // Rows count from 0, so row 1 is the second entry of the table. Its line feed is escaped here.
    EXPECT_EQ(ran.err,
              "error: a case name holds a control character, which a listing line, a CTest name or a report "
              "cannot carry: \"lines::two\\nlines\" at harness/tests/registered_unfit.cpp:9:12 (row 1)\n");
  }
}

// A folder of transcripts (under TEST_TRANSCRIPTS_DIR) whose files are cases beside the C++ one:
// listed and selected by name, run, and updated in place; a file of another name is no case.
TEST(RegisteredE2e, TranscriptsAreCasesListedRunAndUpdatedInPlace) {
  auto made = harness::SandboxHome::create();
  ASSERT_TRUE(made.ok()) << made.error().debug();
  // Takes over the home from the result and stays in scope to the end, as each run below works on
  // the files in it.
  const harness::SandboxHome root = std::move(made.value());
  root.write("transcripts/echo.transcript", "$ child echo\n< hi [HOME]\n> hi [HOME]\n");
  // The child exits with 3 while the `?` line says 1, so this transcript fails until it is
  // updated. The prose and the CR LF line ends are there to show that an update leaves them alone.
  root.write("transcripts/stale.transcript", "Prose stays.\r\n$ child exit 3\r\n? 1\r\n");
  root.write("transcripts/README.md", "not a transcript\n");
  const std::vector<std::pair<std::string, std::string>> env = {{"TEST_TRANSCRIPTS_DIR", root.path()}};

  const Ran listed = run("REGISTERED_TRANSCRIPTS", {"--list", "--format", "terse"}, env);
  EXPECT_EQ(listed.code, 0u) << listed.err;
  // The cases come out by name with the C++ case first, each transcript under the name given to
  // TRANSCRIPTS. README.md adds no line.
  EXPECT_EQ(listed.out, "a_cpp_case: test\nsessions::echo: test\nsessions::stale: test\n");

  // The filter leaves out a_cpp_case, which is the one filtered out in the summary below.
  const Ran failed = run("REGISTERED_TRANSCRIPTS", {"sessions::"}, env);
  EXPECT_EQ(failed.code, 101u);
  EXPECT_TRUE(has(failed.out, "test sessions::echo ... ok\n")) << failed.out;
  EXPECT_TRUE(has(failed.out, root.file("transcripts/stale.transcript") +
                                  ":2: the command did other than the transcript says\n"))
      << failed.out;
  EXPECT_TRUE(has(failed.out, "    - \"? 1\\n\"\n    + \"? 3\\n\"\n")) << failed.out;
  EXPECT_TRUE(has(failed.out, "1 passed; 1 failed; 0 ignored; 0 measured; 1 filtered out")) << failed.out;

  auto updating = env;
  updating.emplace_back("UPDATE_SNAPSHOTS", "1");
  EXPECT_EQ(run("REGISTERED_TRANSCRIPTS", {}, updating).code, 0u);
  // The status line alone has changed, from 1 to 3. The run after this one has no update switch
  // and must pass on what was written.
  EXPECT_EQ(root.read("transcripts/stale.transcript"), "Prose stays.\r\n$ child exit 3\r\n? 3\r\n");
  EXPECT_EQ(run("REGISTERED_TRANSCRIPTS", {}, env).code, 0u);
}

TEST(RegisteredE2e, AMissingTranscriptFolderIsAFailingCaseThatSaysSo) {
  auto made = harness::SandboxHome::create();
  ASSERT_TRUE(made.ok()) << made.error().debug();
  // The home is empty, so the `transcripts` folder is not in it. The group then stands as one
  // failing case under its bare name, `sessions`, instead of running no transcripts and passing.
  const Ran ran = run("REGISTERED_TRANSCRIPTS", {}, {{"TEST_TRANSCRIPTS_DIR", made.value().path()}});
  EXPECT_EQ(ran.code, 101u);
  EXPECT_TRUE(has(ran.out, "test sessions ... FAILED\n")) << ran.out;
  EXPECT_TRUE(has(ran.out, "the transcript folder " + made.value().file("transcripts") + " does not exist")) << ran.out;
}

}  // namespace
