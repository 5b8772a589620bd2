#pragma once
// Transcripts: files of commands and what each must print, run as cases (docs/transcripts.md).
//
//   Adding a note prints nothing; listing shows it.
//   $ notes add "buy milk"
//   $ notes list
//   > 1. buy milk
//   $ notes remove 7
//   ! notes: no note 7
//   ? 1
//
// A line that starts with "$ " is a command, its words split as a POSIX shell splits them (quotes and
// backslashes, no expansion, never run by a shell). Right after it come its standard input ("< " lines)
// and then what it must print: "> " lines of standard output, "! " lines of standard error, "? N" its
// exit code when not 0. ">~ " and "!~ " give a line as a pattern that must match the whole line;
// ">..." and "!..." stand for any number of lines. Any other line is prose.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "harness/launch/launch.hpp"
#include "harness/text/regex.hpp"

namespace harness {

// One expected line of an output.
struct TranscriptLine {
  enum class Kind { literal, pattern, elision };
  Kind kind = Kind::literal;
  std::string text;  // the line, or the pattern
  std::optional<Regex> regex;
};

// A command of a transcript and what it must do. Lines are counted from 1.
struct TranscriptCommand {
  std::size_t line = 0;  // the "$ " line
  std::vector<std::string> words;
  std::optional<std::string> stdin_bytes;
  std::vector<TranscriptLine> stdout_lines;
  std::vector<TranscriptLine> stderr_lines;
  std::uint32_t exit_code = 0;
  // The lines of the file that hold what it must print: [output_begin, output_end), counted from 0;
  // an update replaces them.
  std::size_t output_begin = 0;
  std::size_t output_end = 0;
};

struct Transcript {
  std::vector<std::string> lines;  // the file's lines, without their line ends
  bool crlf = false;               // whether its first line ends in CR LF
  std::vector<TranscriptCommand> commands;
};

// Why a transcript was refused: the line (from 1) and what is wrong there.
struct TranscriptError {
  std::size_t line = 0;
  std::string reason;
};

// Reads a transcript; a malformed one gives nothing and the error.
std::optional<Transcript> parse_transcript(std::string_view text, TranscriptError& error);

// The words of a command line as a POSIX shell splits them, without expanding anything: blanks
// separate words; '...' keeps everything inside; "..." keeps everything but a backslash before
// $ ` " \ (which then stands for itself); a backslash outside quotes makes the next character
// plain; a '#' that starts a word starts a comment. An unclosed quote gives nothing and `error`.
std::optional<std::vector<std::string>> split_command_words(std::string_view line, std::string& error);

// The lines of a redacted output: split at LF, a last line without its LF counting as a line.
std::vector<std::string> output_lines(std::string_view text);

// Whether `actual` is what `expected` describes: each literal line equal, each pattern matching its
// whole line, each elision any number of lines.
bool lines_match(const std::vector<TranscriptLine>& expected, const std::vector<std::string>& actual);

// The expected lines that describe `actual`, keeping the pattern lines and literal lines that still
// match and each elision where it still can stand; the other lines become `actual`'s own.
std::vector<TranscriptLine> updated_lines(const std::vector<TranscriptLine>& expected,
                                          const std::vector<std::string>& actual);

// The file lines of a command's expected output, standard output first, then standard error, then
// the exit code when it is not 0.
std::vector<std::string> render_output(const std::vector<TranscriptLine>& stdout_lines,
                                       const std::vector<TranscriptLine>& stderr_lines, std::uint32_t exit_code);

// Where a transcript's command finds its program: the path of a program the suite builds, or the
// word as given, which a launch looks up on PATH. May raise a failure (a built program whose path is
// not known) at the case's position.
using ProgramResolver = std::function<std::string(std::string_view)>;

// Runs the transcript at `path` as one case: a sandbox home of its own, each command one launch in
// it (HOME set to it, "[HOME]" in a word replaced by its path), each output redacted as snapshots are
// and compared. Every mismatch fails the case together, each with its command, file:line and a diff;
// with `update`, a transcript whose commands ran but printed otherwise is rewritten in place instead.
void run_transcript(const std::string& path, const ProgramResolver& resolve, bool update, std::source_location where);

// The folder of transcripts `folder` names for a suite: itself when absolute; else under `root`
// when given (the TEST_TRANSCRIPTS_DIR setting); else beside `source_file` (as the compiler names
// it), or under `source_dir` when that name is relative. Nothing when none applies.
std::optional<std::string> transcript_folder(std::string_view folder, const std::optional<std::string>& root,
                                             std::string_view source_file, std::string_view source_dir);

// Registers one case per transcript (a file whose name ends in ".transcript") of `folder`, named
// "<name>::<file name without .transcript>", at `where`. A missing folder, or one without a
// transcript, registers the case "<name>" that fails saying so. Call before the registry is read.
void register_transcript_folder(std::string_view name, const std::optional<std::string>& folder,
                                std::string_view folder_as_given, ProgramResolver resolve, std::source_location where);

}  // namespace harness
