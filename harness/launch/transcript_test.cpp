/*
 * Checks transcripts from text to rewritten file, in layers. Tables drive the parser and the line
 * matcher through helpers that turn their results into strings, so a row is plain text on both
 * sides. The fixture then writes transcripts into a sandbox home, runs them against a child
 * program and compares both the failure text and the bytes left on disk. The last test covers how
 * a transcript folder is located. Redaction patterns are state shared beyond a single test, so the
 * fixture clears them after each one.
 */
#include "harness/launch/transcript.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "harness/core/test_support.hpp"
#include "harness/launch/redaction_registry.hpp"
#include "harness/launch/sandbox.hpp"
#include "harness/launch/snapshot.hpp"
#include "harness/text/quote.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

using fixtures::failure_of;

// A parsed transcript in one line per command: its line, its words between brackets, its input,
// its output lines as the file writes them, and the file lines they stand on.
std::string summary(const Transcript& transcript) {
  std::string text;
  for (const TranscriptCommand& command : transcript.commands) {
    text += "L" + std::to_string(command.line) + " [";
    // The bar between words makes an empty word visible: `milk`, an empty word and `$HOME` read
    // "milk||$HOME".
    for (std::size_t k = 0; k < command.words.size(); ++k) text += (k ? "|" : "") + command.words[k];
    text += "]";
    // Input is shown only when it is present, so a command without "<" lines differs from one
    // whose input is empty.
    if (command.stdin_bytes) text += " in=" + quote_for_message(*command.stdin_bytes);
    for (const std::string& line : render_output(command.stdout_lines, command.stderr_lines, command.exit_code)) {
      text += " {" + line + "}";
    }
    // The range is half-open and counts file lines from 0, while `line` counts from 1. For "$ a
    // b", "> out", "? 3" the command is L1 and its output "@1-3", the lines at index 1 and 2.
    // Input lines lie before the range, and a command with no output gets an empty one such as
    // "@14-14".
    text += " @" + std::to_string(command.output_begin) + "-" + std::to_string(command.output_end) + "\n";
  }
  return text;
}

// A parse error and a parsed transcript both come back as text, so one expected column serves good
// and malformed rows alike.
std::string parsed(std::string_view text) {
  TranscriptError error;
  const auto transcript = parse_transcript(text, error);
  if (!transcript) return "error at line " + std::to_string(error.line) + ": " + error.reason;
  return summary(*transcript);
}

struct ParseCase {
  std::string_view name;
  std::string_view text;
  std::string_view expected;
};

// In the first row the backslash before the inner quote is dropped but the one before "n" stays,
// as within a shell's double quotes, and "#" opens a comment only at the start of a word, so "e#f"
// survives. Columns in the error texts count from 1, whereas the byte offsets inside a regular
// expression count from 0: in "id (\d+" the group opens at byte 3 and the text ends at byte 7.
const ParseCase kParseCases[] = {
    {"words split as a POSIX shell splits them, nothing expanded",
     "$ notes add \"buy milk\" 'a b' c\\ d \"q\\\"x\\n\" '' $HOME * e#f # a comment\n",
     "L1 [notes|add|buy milk|a b|c d|q\"x\\n||$HOME|*|e#f] @1-1\n"},
    {"prose around commands, input, both outputs and an exit code",
     "Adding prints nothing.\n$ notes add x\n< first\n<\n> added\n>~ id \\d+\n>...\n>\n! warning\n!...\n? 2\n\n"
     "Prose again.\n$ notes list\n",
     "L2 [notes|add|x] in=\"first\\n\\n\" {> added} {>~ id \\d+} {>...} {>} {! warning} {!...} {? 2} @4-11\n"
     "L14 [notes|list] @14-14\n"},
    {"CR LF line ends", "$ a b\r\n> out\r\n? 3\r\n", "L1 [a|b] {> out} {? 3} @1-3\n"},
    {"an empty file holds no command", "", ""},
    {"prose alone holds no command", "Just words.\n\nMore words, $ and > inside.\n", ""},
    {"an unclosed quote", "x\n$ notes add \"milk\n", "error at line 2: the double quote at column 13 is not closed"},
    {"an unclosed single quote", "$ notes 'a\n", "error at line 1: the single quote at column 9 is not closed"},
    {"a dollar without a space", "$notes list\n", "error at line 1: a command is written \"$ \" and its words"},
    {"a command of no words", "$  # nothing\n", "error at line 1: the command has no words"},
    {"output before any command", "> out\n",
     "error at line 1: this line belongs to no command: write it right under its \"$ \" line, with no other line "
     "between"},
    {"output after prose", "$ a\n> x\nprose\n> y\n",
     "error at line 4: this line belongs to no command: write it right under its \"$ \" line, with no other line "
     "between"},
    {"input after output", "$ a\n> x\n< y\n",
     "error at line 3: standard input (\"<\") goes before what the command prints"},
    {"an exit code twice", "$ a\n? 1\n? 2\n", "error at line 3: the command's exit code is given twice"},
    {"an exit code that is no number", "$ a\n? one\n",
     "error at line 2: an exit code is written \"? N\", N from 0 to 4294967295"},
    {"an exit code too large", "$ a\n? 4294967296\n",
     "error at line 2: an exit code is written \"? N\", N from 0 to 4294967295"},
    {"output after the exit code", "$ a\n? 1\n> x\n",
     "error at line 3: what the command prints goes before its exit code (\"?\")"},
    {"an output mark run into its text", "$ a\n>x\n",
     "error at line 2: after its mark an output line has \" text\", \"~ pattern\" or \"...\", or nothing for an "
     "empty line"},
    {"a pattern that does not compile", "$ a\n!~ id (\\d+\n",
     "error at line 2: bad regular expression at byte 7: missing ')' to close the group opened at byte 3\n"
     "  \"id (\\\\d+\"\n           ^"},
};

TEST(TranscriptParse, ReadsCommandsAndRefusesMalformedLinesNamingTheLine) {
  // EXPECT rather than ASSERT lets the remaining rows run after one fails, and the row's name
  // tells which it was.
  for (const ParseCase& row : kParseCases) EXPECT_EQ(parsed(row.text), row.expected) << row.name;
}

// The expected lines of `block` (output lines as the file writes them).
std::vector<TranscriptLine> expected_lines(std::string_view block) {
  TranscriptError error;
  // Output lines must stand under a command, so a dummy one is put before the block. It is never
  // run.
  const auto transcript = parse_transcript("$ x\n" + std::string(block), error);
  EXPECT_TRUE(transcript) << error.reason;
  // A block that does not parse has already failed the test above; the empty vector keeps
  // `front()` from being called on nothing. Just the standard output lines are returned, so a "!"
  // line in a block would go unnoticed.
  return transcript ? transcript->commands.front().stdout_lines : std::vector<TranscriptLine>{};
}

// With no error lines and exit code 0, `render_output` adds nothing of its own, and the text holds
// only the lines given.
std::string rendered(const std::vector<TranscriptLine>& lines) {
  std::string text;
  for (const std::string& line : render_output(lines, {}, 0)) text += line + "\n";
  return text;
}

struct MatchCase {
  std::string_view name;
  std::string_view expected;
  std::string_view actual;
  bool matches;
  std::string_view updated;  // what an update writes
};

// The false start row needs a matcher that can go back. After "a" the elision could end at the
// first "b", but the next line is "x" and not "c", so it has to take "b" and "x" as well and end
// at the second "b". Where a row does not match, `updated` shows what survives: for output "id 7",
// "new" the pattern line stays and only "> old" is replaced.
const MatchCase kMatchCases[] = {
    {"equal lines", "> a\n>\n> b\n", "a\n\nb\n", true, "> a\n>\n> b\n"},
    {"a last line without its line end counts", "> a\n", "a", true, "> a\n"},
    {"a changed line", "> a\n> b\n", "a\nc\n", false, "> a\n> c\n"},
    {"a pattern matches the whole line only", ">~ id \\d+\n", "id 42x\n", false, "> id 42x\n"},
    {"a pattern that still matches is kept", ">~ id \\d+\n> old\n", "id 7\nnew\n", false, ">~ id \\d+\n> new\n"},
    {"an elision takes any lines", "> a\n>...\n> z\n", "a\nb\nc\nz\n", true, "> a\n>...\n> z\n"},
    {"an elision takes no line", "> a\n>...\n> z\n", "a\nz\n", true, "> a\n>...\n> z\n"},
    {"an elision at both ends", ">...\n> m\n>...\n", "x\nm\ny\n", true, ">...\n> m\n>...\n"},
    {"an elision takes more after a false start", "> a\n>...\n> b\n> c\n", "a\nb\nx\nb\nc\n", true,
     "> a\n>...\n> b\n> c\n"},
    {"an elision cannot stand for a missing last line", "> a\n>...\n> z\n", "a\nb\n", false, "> a\n>...\n> b\n"},
    {"an elision is kept where lines changed around it", "> head\n>...\n> tail\n", "head\nx\ny\nTAIL\n", false,
     "> head\n>...\n> TAIL\n"},
    {"lines added to an empty expectation", "", "one\ntwo\n", false, "> one\n> two\n"},
    {"lines gone", "> one\n> two\n", "", false, ""},
};

TEST(TranscriptMatch, ComparesLinePatternsAndElisionsAndUpdatesKeepingWhatStillMatches) {
  for (const MatchCase& row : kMatchCases) {
    const std::vector<TranscriptLine> expected = expected_lines(row.expected);
    // Splitting drops the final line end, so "a" and "a\n" both give the single line "a".
    const std::vector<std::string> actual = output_lines(row.actual);
    EXPECT_EQ(lines_match(expected, actual), row.matches) << row.name;
    const std::vector<TranscriptLine> updated = updated_lines(expected, actual);
    EXPECT_EQ(rendered(updated), row.updated) << row.name;
    // Whatever the update writes has to match the same output, or a rerun right after an update
    // would fail.
    EXPECT_TRUE(lines_match(updated, actual)) << row.name << ": the update must describe the output";
  }
}

// Three expected lines against two million actual ones would need about six million cells if every
// pair were tabulated.
TEST(TranscriptMatch, AHugeOutputMatchesAnElisionWithoutATable) {
  std::vector<std::string> actual(2'000'000, "line");
  // Only the last line differs, so the elision has to stretch over nearly the whole output before
  // "end" can match.
  actual.back() = "end";
  EXPECT_TRUE(lines_match(expected_lines("> line\n>...\n> end\n"), actual));
  // The same size goes through the update path, where "END" no longer matches: the elision must be
  // kept and just the last line rewritten.
  EXPECT_EQ(rendered(updated_lines(expected_lines("> line\n>...\n> END\n"), actual)), "> line\n>...\n> end\n");
}

// Transcripts run against the test child: `child echo` copies its input, `child exit N` exits with N,
// `child env NAME` prints a variable, `child cwd` its working directory.
class Transcripts : public ::testing::Test {
 protected:
  // Each test gets a new sandbox home. The ASSERTs leave SetUp at the first failure, and
  // GoogleTest then skips the test body, so no test uses an empty `dir_`.
  void SetUp() override {
    auto made = SandboxHome::create();
    ASSERT_TRUE(made.ok()) << made.error().debug();
    dir_ = std::move(made.value());
    const char* child = std::getenv("PLATFORM_TEST_CHILD");
    // The check has to precede the assignment, because building a std::string from a null pointer
    // is undefined.
    ASSERT_NE(child, nullptr) << "PLATFORM_TEST_CHILD is not set";
    child_ = child;
  }
  // A pattern left registered would also redact the output of later tests, for instance every run
  // of three or more digits. TearDown runs even when the test body failed.
  void TearDown() override { clear_redaction_patterns(); }
  std::string write(std::string_view name, std::string_view text) {
    dir_->write(name, text);
    return dir_->file(name);
  }
  // The path is copied into the closure, so the resolver does not depend on the fixture. Only
  // "child" is translated; other names pass through unchanged, which the row with a missing
  // program relies on.
  ProgramResolver resolver() const {
    return [child = child_](std::string_view name) { return name == "child" ? child : std::string(name); };
  }
  // `failure_of` turns a failure into its text and gives "(passed)" when there was none, so a
  // transcript that is meant to fail does not fail the test itself.
  std::string run(const std::string& path, bool update = false) {
    return failure_of([&] { run_transcript(path, resolver(), update, std::source_location::current()); });
  }
  std::optional<SandboxHome> dir_;
  std::string child_;
};

TEST_F(Transcripts, CommandsRunInTheirHomeWithInputAndRedactions) {
  // The pattern has to be registered before the run. The child prints 12345 back, and the
  // transcript expects "[NUMBER]" in its place. The working directory line shows that redaction
  // comes before matching, as its pattern looks for a literal "[HOME]".
  ASSERT_TRUE(redact_pattern("[NUMBER]", "[0-9]{3,}"));
  const std::string path = write("a.transcript",
                                 "Input is copied; the home is redacted; numbers too.\r\n"
                                 "$ child echo\r\n< in [HOME]\r\n< 12345\r\n> in [HOME]\r\n> [NUMBER]\r\n"
                                 "$ child env HOME\r\n> HOME=[HOME]\r\n"
                                 "$ child cwd\r\n>~ \\[HOME\\]/?\r\n"
                                 "$ child exit 3\r\n? 3\r\n");
  EXPECT_EQ(run(path), "(passed)");
}

TEST_F(Transcripts, AFailureNamesTheCommandItsLinesAndADiffThenAnUpdateRewritesOnlyWhatDiffers) {
  const std::string text =
      "Prose stays.\n"
      "$ child echo\n< one\n< two\n< 3\n>~ o.e\n>...\n> 4\n"
      "\n"
      "$ child exit 2\n? 2\n";
  const std::string path = write("b.transcript", text);
  const std::string failure = run(path);
  EXPECT_NE(failure.find(path + ":2: the command did other than the transcript says\n"), std::string::npos)
      << failure;
  EXPECT_NE(failure.find("  expected at: " + path + ":6\n"), std::string::npos) << failure;
  EXPECT_NE(failure.find("    - \"> 4\\n\"\n    + \"> 3\\n\""), std::string::npos) << failure;
  EXPECT_NE(failure.find("run with UPDATE_SNAPSHOTS=1"), std::string::npos) << failure;
  // Without the update flag a failing run must leave the file as it was.
  EXPECT_EQ(dir_->read("b.transcript"), text);

  EXPECT_EQ(run(path, true), "(passed)");
  // Only "> 4" became "> 3"; the prose, the input, the pattern, the elision and the second command
  // keep their bytes.
  EXPECT_EQ(dir_->read("b.transcript"),
            "Prose stays.\n$ child echo\n< one\n< two\n< 3\n>~ o.e\n>...\n> 3\n\n$ child exit 2\n? 2\n");
  // A plain run after the update proves that the rewritten file describes what the child does.
  EXPECT_EQ(run(path), "(passed)");
}

TEST_F(Transcripts, AnUpdateKeepsCrLfAndWritesTheExitCode) {
  // The child prints nothing and exits with 4, so the update has to drop the output line and add a
  // "? 4" line, ending it with CR LF like the rest of the file.
  const std::string path = write("c.transcript", "$ child exit 4\r\n> nothing\r\n");
  EXPECT_EQ(run(path, true), "(passed)");
  EXPECT_EQ(dir_->read("c.transcript"), "$ child exit 4\r\n? 4\r\n");
}

TEST_F(Transcripts, WhatCannotBeUpdatedFailsEvenWhenUpdating) {
  struct Row {
    std::string_view name;
    std::string_view text;
    // This is a std::string, unlike its neighbours, so that it can be appended to `path` with "+".
    std::string expected;  // the failure starts with this
  };
  const Row rows[] = {
      {"an empty file", "", ": the transcript holds no command"},
      {"prose only", "Nothing to run here.\n", ": the transcript holds no command"},
      {"a malformed line", "$ child echo\n>~ (\n", ":2: bad regular expression"},
      {"a program that does not exist", "$ no-such-program-here x\n", ":1: cannot run \"$ no-such-program-here x\": "},
  };
  for (const Row& row : rows) {
    const std::string path = write("d.transcript", row.text);
    // Only the start is compared, since the rest of the message may depend on the system, such as
    // why a program could not be run.
    EXPECT_EQ(run(path, true).substr(0, path.size() + row.expected.size()), path + row.expected) << row.name;
    // The file must survive untouched although the run was allowed to update it.
    EXPECT_EQ(dir_->read("d.transcript"), row.text) << row.name;
  }
}

TEST_F(Transcripts, TwoTranscriptsUpdatedAtOnceEachKeepTheirOwn) {
  std::vector<std::string> paths;
  // Each transcript feeds its own number to the child, so output that ended up in another's file
  // would show.
  for (int k = 0; k < 4; ++k) {
    paths.push_back(write("t" + std::to_string(k) + ".transcript",
                          "$ child echo\n< " + std::to_string(k) + "\n> old\n"));
  }
  std::vector<std::thread> threads;
  // The results get their full size before the threads start. Each thread then writes its own
  // element and nothing is resized, so no lock is needed.
  std::vector<std::string> results(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    // `k` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, k] { results[k] = run(paths[k], true); });
  }
  // All threads are joined before the results and files are read.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t k = 0; k < paths.size(); ++k) {
    EXPECT_EQ(results[k], "(passed)");
    EXPECT_EQ(dir_->read("t" + std::to_string(k) + ".transcript"),
              "$ child echo\n< " + std::to_string(k) + "\n> " + std::to_string(k) + "\n");
  }
}

// The cases go through absolute and relative source files, the setting winning over the source
// root, an absolute folder winning over the setting, and a relative source file with nothing to
// resolve it. Expected paths are built with `join_path`, so the test does not fix the separator.
TEST(TranscriptFolder, IsFoundBesideTheSourceUnderTheSourceRootOrUnderTheSetting) {
  EXPECT_EQ(transcript_folder("t", std::nullopt, "/src/tests/suite.cpp", ""), platform::join_path("/src/tests", "t"));
  EXPECT_EQ(transcript_folder("t", std::nullopt, "tests/suite.cpp", "/src"),
            platform::join_path(platform::join_path("/src", "tests"), "t"));
  EXPECT_EQ(transcript_folder("t", std::string("/installed"), "tests/suite.cpp", "/src"),
            platform::join_path("/installed", "t"));
  EXPECT_EQ(transcript_folder("/abs/t", std::string("/installed"), "suite.cpp", ""), "/abs/t");
  EXPECT_EQ(transcript_folder("t", std::nullopt, "suite.cpp", ""), std::nullopt);
}

}  // namespace
}  // namespace harness
