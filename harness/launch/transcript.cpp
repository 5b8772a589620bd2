/*
 * Turns a text file of commands and expected output into checks: the text is parsed into commands,
 * each is launched in one sandbox home, and its redacted output is matched against the expected
 * lines. A mismatch yields a message and, if the program exited, the lines that would describe
 * what it really did. Those lines come from aligning old expectations with actual output, so
 * patterns, elisions and unchanged lines survive. After all commands have run, the file is either
 * rewritten with them or the collected messages fail the case. The parser's line ranges tie this
 * together: diff and rewrite both use them to find the part of the file to replace.
 */
#include "harness/launch/transcript.hpp"

#include "harness/launch/pattern_search.hpp"

#include <algorithm>
#include <utility>

#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/show.hpp"
#include "harness/launch/expect.hpp"
#include "harness/launch/message.hpp"
#include "harness/launch/pattern_search.hpp"
#include "harness/launch/sandbox.hpp"
#include "harness/launch/snapshot.hpp"
#include "harness/launch/whole_file.hpp"
#include "harness/text/decimal.hpp"
#include "harness/text/quote.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

// A text shorter than the prefix gives false: substr stops at the end of the text, so the two
// lengths differ.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The file's lines without their line ends (LF, or CR LF); a last line without one counts too.
std::vector<std::string> file_lines(std::string_view text, bool& crlf) {
  std::vector<std::string> lines;
  crlf = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      // No line is stored yet while the first one is read, so the first line alone decides which
      // line end an update writes for the whole file.
      if (lines.empty()) crlf = true;
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// An output line of the file ("> text", ">", ">~ pattern", ">..." and the same after '!'), or an error.
bool parse_output_line(std::string_view rest, TranscriptLine& out, std::string& error) {
  if (rest.empty()) {
    out = {TranscriptLine::Kind::literal, {}, std::nullopt};
  } else if (rest[0] == ' ') {
    // The space after the mark makes everything behind it plain text: "> ..." expects three dots,
    // while ">..." is an elision.
    out = {TranscriptLine::Kind::literal, std::string(rest.substr(1)), std::nullopt};
  } else if (rest == "...") {
    out = {TranscriptLine::Kind::elision, {}, std::nullopt};
  } else if (starts_with(rest, "~ ")) {
    out = {TranscriptLine::Kind::pattern, std::string(rest.substr(2)), std::nullopt};
    RegexError bad;
    out.regex = Regex::compile(out.text, bad);
    // Refusing a pattern that does not compile here is what lets line_matches dereference the
    // regex of a pattern line without a check.
    if (!out.regex) {
      error = regex_error_message(out.text, bad);
      return false;
    }
  } else {
    error = "after its mark an output line has \" text\", \"~ pattern\" or \"...\", or nothing for an empty line";
    return false;
  }
  return true;
}

bool line_matches(const TranscriptLine& expected, const std::string& actual) {
  switch (expected.kind) {
    case TranscriptLine::Kind::literal:
      return expected.text == actual;
    case TranscriptLine::Kind::pattern:
      return full_match_or_fail(*expected.regex, actual);
    case TranscriptLine::Kind::elision:
      return true;
  }
  return false;
}

// Gives line_diff one text per side. No lines give an empty text, and every line ends in LF, the
// last one too.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The words of a command with "[HOME]" replaced by the home's path.
std::string with_home(std::string word, const std::string& home) {
  // The search resumes behind the inserted path, so a path that itself holds "[HOME]" is not
  // replaced again and the loop ends.
  for (std::size_t at = word.find("[HOME]"); at != std::string::npos; at = word.find("[HOME]", at + home.size())) {
    word.replace(at, 6, home);
  }
  return word;
}

// One command checked: an empty `message` when it did what the transcript says; otherwise the
// failure and, when it ran to an exit, the file lines that would say what it did.
struct CommandVerdict {
  std::string message;
  std::optional<std::vector<std::string>> replacement;
};

CommandVerdict check_command(const std::string& path, const Transcript& transcript, const TranscriptCommand& command,
                             const ProgramResolver& resolve, const SandboxHome& home, std::source_location where) {
  const std::string at = path + ":" + decimal(command.line) + ": ";
  // The line number counts from 1 and the vector from 0. This is the line as the file has it, with
  // its "$ " and any "[HOME]" still in place.
  const std::string written = transcript.lines[command.line - 1];
  std::string program = resolve(command.words.front());
  // A built program's path given relative to where the suite was started ("build/notes") is made
  // absolute, as the command runs in its home.
  if (program != command.words.front() && program.find_first_of("/\\") != std::string::npos) {
    // If the path cannot be resolved, the program stays as the resolver gave it and the launch
    // reports the trouble.
    if (auto absolute = platform::canonical_path(program)) program = std::move(absolute.value());
  }
  LaunchCommand launch(program);
  for (std::size_t k = 1; k < command.words.size(); ++k) launch.arg(with_home(command.words[k], home.path()));
  launch.env("HOME", home.path()).working_directory(home.path());
  // A command without "<" lines leaves the launch's own standard input setting alone, which is not
  // the same as giving it empty input.
  if (command.stdin_bytes) launch.stdin_bytes(*command.stdin_bytes);
  platform::Result<LaunchOutput> ran = launch.run();
  if (!ran) return {at + "cannot run " + quote_for_message(written) + ": " + ran.error().debug(), std::nullopt};
  const LaunchOutput& output = ran.value();
  // This goes before any comparison: a command cut off by the timeout has only partial output,
  // which must not be offered as a replacement.
  if (output.timed_out_after) {
    return {failure_message(at + "command timed out after " + format_seconds(*output.timed_out_after), output),
            std::nullopt};
  }
  // Both streams are redacted before they are compared, so the diff and the lines an update writes
  // hold redacted text too.
  const Redactions redactions(home);
  const std::vector<std::string> out = output_lines(redactions.apply(output.stdout_text(), where));
  const std::vector<std::string> err = output_lines(redactions.apply(output.stderr_text(), where));
  const bool exited = !output.status.signal;
  if (exited && output.status.code == command.exit_code && lines_match(command.stdout_lines, out) &&
      lines_match(command.stderr_lines, err)) {
    return {};
  }
  // The expected lines as the file has them, not rendered anew, so the diff shows exactly what an
  // update would take out and put in.
  const std::vector<std::string> before(transcript.lines.begin() + static_cast<std::ptrdiff_t>(command.output_begin),
                                        transcript.lines.begin() + static_cast<std::ptrdiff_t>(command.output_end));
  std::vector<std::string> after = render_output(updated_lines(command.stdout_lines, out),
                                                 updated_lines(command.stderr_lines, err), output.status.code);
  const std::string details = "  expected at: " + path + ":" + decimal(command.output_begin + 1) +
                              "\n  diff (- transcript, + what it did):\n" +
                              indented(line_diff(joined_lines(before), joined_lines(after)), "    ");
  CommandVerdict verdict{failure_message(at + "the command did other than the transcript says", output, details,
                                         ShownStreams{false, false}),
                         std::nullopt};
  // A transcript can state an exit code but not a signal, so a command ended by a signal gets no
  // replacement, and that keeps the whole file from being updated.
  if (exited) verdict.replacement = std::move(after);
  return verdict;
}

}  // namespace

std::optional<std::vector<std::string>> split_command_words(std::string_view line, std::string& error) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty word from no word: '' sets it without adding a character, so an empty argument
  // is kept, while a run of blanks adds nothing.
  bool in_word = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it must be cleared before the next word
      // is built in it.
      word.clear();
      in_word = false;
    } else if (c == '#' && !in_word) {
      break;
    } else if (c == '\\') {
      if (k + 1 == line.size()) {
        error = "a backslash ends the command: there is no character for it to make plain";
        return std::nullopt;
      }
      word += line[++k];
      in_word = true;
    } else if (c == '\'') {
      const std::size_t close = line.find('\'', k + 1);
      if (close == std::string_view::npos) {
        // The line passed in starts behind "$ ", so index 0 is column 3 of the file's line.
        error = "the single quote at column " + decimal(k + 3) + " is not closed";
        return std::nullopt;
      }
      // The text is appended to the current word instead of starting one, so a'b c'd becomes the
      // single word "ab cd".
      word.append(line.substr(k + 1, close - k - 1));
      k = close;
      in_word = true;
    } else if (c == '"') {
      const std::size_t open = k;
      for (++k; k < line.size() && line[k] != '"'; ++k) {
        const bool escape = line[k] == '\\' && k + 1 < line.size() &&
                            std::string_view("$`\"\\").find(line[k + 1]) != std::string_view::npos;
        // Steps over the backslash so that the next character is taken as it is and a \" does not
        // close the quote. Before other characters the backslash stays: "\n" gives a backslash and
        // an n.
        if (escape) ++k;
        word += line[k];
      }
      if (k == line.size()) {
        error = "the double quote at column " + decimal(open + 3) + " is not closed";
        return std::nullopt;
      }
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<Transcript> parse_transcript(std::string_view text, TranscriptError& error) {
  Transcript transcript;
  transcript.lines = file_lines(text, transcript.crlf);
  // Points into the commands vector, which may move its elements when it grows. That is sound
  // because a "$" line first ends the open block, setting this to null, before it adds a command.
  TranscriptCommand* open = nullptr;  // the command whose block the lines still extend
  bool output_started = false;
  bool exit_given = false;
  auto refuse = [&](std::size_t index, std::string reason) {
    error = {index + 1, std::move(reason)};
    return std::nullopt;
  };
  // Runs one step past the last line: that extra, empty line ends a block that reaches the end of
  // the file, so its output_end is set too.
  for (std::size_t index = 0; index <= transcript.lines.size(); ++index) {
    const std::string_view line = index < transcript.lines.size() ? std::string_view(transcript.lines[index]) : "";
    const char mark = line.empty() ? '\0' : line[0];
    const bool block_line =
        index < transcript.lines.size() && (mark == '<' || mark == '>' || mark == '!' || mark == '?');
    if (!block_line && open != nullptr) {
      open->output_end = index;
      // Without output lines the range is empty and sits right behind the command and its input,
      // which is where an update inserts what was printed.
      if (!output_started) open->output_begin = index;
      open = nullptr;
    }
    if (index == transcript.lines.size()) break;
    if (mark == '$') {
      if (!starts_with(line, "$ ")) return refuse(index, "a command is written \"$ \" and its words");
      std::string why;
      auto words = split_command_words(line.substr(2), why);
      if (!words) return refuse(index, why);
      if (words->empty()) return refuse(index, "the command has no words");
      TranscriptCommand& command = transcript.commands.emplace_back();
      command.line = index + 1;
      command.words = std::move(*words);
      command.output_begin = index + 1;
      // Set before the next line is read, so "<", ">", "!" and "?" lines attach to this command
      // until any other line, even a blank one, ends the block.
      open = &command;
      output_started = exit_given = false;
      continue;
    }
    if (!block_line) continue;
    if (open == nullptr) {
      return refuse(index, "this line belongs to no command: write it right under its \"$ \" line, with no "
                           "other line between");
    }
    if (mark == '<') {
      if (output_started) return refuse(index, "standard input (\"<\") goes before what the command prints");
      if (line.size() > 1 && line[1] != ' ') {
        return refuse(index, "an input line is \"< text\", or \"<\" alone for an empty line");
      }
      if (!open->stdin_bytes) open->stdin_bytes.emplace();
      open->stdin_bytes->append(line.size() > 1 ? line.substr(2) : std::string_view());
      *open->stdin_bytes += '\n';
      // Moves the output range behind this input line, so an update never replaces standard input.
      open->output_begin = index + 1;
      continue;
    }
    output_started = true;
    if (mark == '?') {
      if (exit_given) return refuse(index, "the command's exit code is given twice");
      const std::string_view digits = starts_with(line, "? ") ? line.substr(2) : std::string_view();
      std::uint64_t code = 0;
      // Ten digits are enough for the largest code and cannot overflow 64 bits. 4294967296 also
      // has ten digits, so the value itself is checked below. A bare "?" leaves no digits and is
      // refused.
      bool ok = !digits.empty() && digits.size() <= 10;
      for (char c : digits) {
        ok = ok && c >= '0' && c <= '9';
        code = code * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (!ok || code > 0xFFFFFFFFu) return refuse(index, "an exit code is written \"? N\", N from 0 to 4294967295");
      open->exit_code = static_cast<std::uint32_t>(code);
      exit_given = true;
      continue;
    }
    // As nothing may follow the exit code, it is the last line of a block, the same place
    // render_output puts it.
    if (exit_given) return refuse(index, "what the command prints goes before its exit code (\"?\")");
    TranscriptLine expected;
    std::string why;
    if (!parse_output_line(line.substr(1), expected, why)) return refuse(index, why);
    (mark == '>' ? open->stdout_lines : open->stderr_lines).push_back(std::move(expected));
  }
  return transcript;
}

// Splits like file_lines but keeps a CR before the LF as part of the line. Text that ends in LF
// gets no extra empty line: "a\n\n" gives "a" and "".
std::vector<std::string> output_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool lines_match(const std::vector<TranscriptLine>& expected, const std::vector<std::string>& actual) {
  // As a wildcard match: an elision is a star that first takes nothing and, on a mismatch further
  // on, one line more. No recursion and no table, so a long output costs no memory.
  std::size_t e = 0;
  std::size_t a = 0;
  // Only the latest elision is remembered. Retrying earlier ones could not help, since the lines
  // between were already matched at the earliest place they fit, leaving the most output for the
  // rest.
  std::optional<std::size_t> star;
  std::size_t star_taken_to = 0;
  while (a < actual.size()) {
    if (e < expected.size() && expected[e].kind == TranscriptLine::Kind::elision) {
      star = e++;
      star_taken_to = a;
    } else if (e < expected.size() && line_matches(expected[e], actual[a])) {
      ++e;
      ++a;
    } else if (star) {
      // Goes back to just after the elision and lets it take one more line. With a, elision, c
      // against a, b, c, d, c, the first c matches at index 2, d then fails, and the retries end
      // with c matching at index 4.
      e = *star + 1;
      a = ++star_taken_to;
    } else {
      return false;
    }
  }
  while (e < expected.size() && expected[e].kind == TranscriptLine::Kind::elision) ++e;
  // The output is used up here, so a literal or pattern still waiting means that a line is
  // missing.
  return e == expected.size();
}

std::vector<TranscriptLine> updated_lines(const std::vector<TranscriptLine>& expected,
                                          const std::vector<std::string>& actual) {
  // The streams are updated separately, so when only standard error differs, the standard output
  // expectations come back untouched.
  if (lines_match(expected, actual)) return expected;
  // The longest run of expected lines (elisions aside) that match actual lines in order: they stay
  // as written. Too large a table to build keeps none of them.
  std::vector<std::size_t> kept;  // indices into `expected`
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (expected[k].kind != TranscriptLine::Kind::elision) kept.push_back(k);
  }
  const std::size_t n = kept.size();
  const std::size_t m = actual.size();
  std::vector<std::pair<std::size_t, std::size_t>> anchors;  // (index into expected, index into actual)
  // A cell takes four bytes, so the table stays at about 16 MB. 1999 kept lines against 1999
  // actual lines just fit, as 2000 times 2000 is the limit.
  constexpr std::size_t kMaxCells = 4'000'000;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMaxCells) {
    // The extra row and column stay zero: they stand for one side having run out, so the fill
    // below needs no special case at the edges.
    std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
    auto cell = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * (m + 1) + j]; };
    // Filled from the end, so that cell(i, j) is the most matches possible between the kept lines
    // from i on and the actual lines from j on. The walk below can then go forward and collect
    // anchors in file order.
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        cell(i, j) = line_matches(expected[kept[i]], actual[j]) ? cell(i + 1, j + 1) + 1
                                                                 : std::max(cell(i + 1, j), cell(i, j + 1));
      }
    }
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
      if (line_matches(expected[kept[i]], actual[j]) && cell(i, j) == cell(i + 1, j + 1) + 1) {
        // An anchor pairs a line with its match, and both indices move on, so anchors rise
        // strictly on both sides. The gaps between them rely on that order.
        anchors.emplace_back(kept[i++], j++);
      } else if (cell(i + 1, j) >= cell(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  std::vector<TranscriptLine> result;
  auto literal = [&](std::size_t j) { result.push_back({TranscriptLine::Kind::literal, actual[j], std::nullopt}); };
  // Between two anchors: an elision that stood there stands for the actual lines there, after as
  // many of them as the gap had expected lines before it and before as many as it had after it.
  auto fill_gap = [&](std::size_t e_from, std::size_t e_to, std::size_t a_from, std::size_t a_to) {
    std::optional<std::size_t> first_elision;
    std::size_t last_elision = 0;
    for (std::size_t k = e_from; k < e_to; ++k) {
      if (expected[k].kind != TranscriptLine::Kind::elision) continue;
      if (!first_elision) first_elision = k;
      last_elision = k;
    }
    // Nothing here stands for unknown lines, so the expected lines of the gap are dropped and each
    // actual line is written out.
    if (!first_elision) {
      for (std::size_t j = a_from; j < a_to; ++j) literal(j);
      return;
    }
    const std::size_t count = a_to - a_from;
    const std::size_t before = std::min(*first_elision - e_from, count);
    const std::size_t after = std::min(e_to - last_elision - 1, count - before);
    for (std::size_t j = a_from; j < a_from + before; ++j) literal(j);
    // Several elisions in one gap become one, and expected lines between them are dropped. It is
    // kept even when the gap has no actual lines, as it may stand for none.
    result.push_back({TranscriptLine::Kind::elision, {}, std::nullopt});
    for (std::size_t j = a_to - after; j < a_to; ++j) literal(j);
  };
  std::size_t e = 0;
  std::size_t a = 0;
  for (const auto& [anchor_e, anchor_a] : anchors) {
    fill_gap(e, anchor_e, a, anchor_a);
    // Copied from the expectation, not from the output, so a pattern stays a pattern instead of
    // becoming the text it matched.
    result.push_back(expected[anchor_e]);
    e = anchor_e + 1;
    a = anchor_a + 1;
  }
  // The lines behind the last anchor. Without anchors this is the whole output as a single gap.
  fill_gap(e, expected.size(), a, m);
  return result;
}

// Writes the forms parse_output_line reads. A file may mix ">" and "!" lines, but rewritten output
// groups them by stream.
std::vector<std::string> render_output(const std::vector<TranscriptLine>& stdout_lines,
                                       const std::vector<TranscriptLine>& stderr_lines, std::uint32_t exit_code) {
  std::vector<std::string> lines;
  auto render = [&](const std::vector<TranscriptLine>& expected, char mark) {
    for (const TranscriptLine& line : expected) {
      switch (line.kind) {
        case TranscriptLine::Kind::literal:
          // An empty line is written as the bare mark, which leaves no trailing blank in the file.
          lines.push_back(line.text.empty() ? std::string(1, mark) : std::string(1, mark) + " " + line.text);
          break;
        case TranscriptLine::Kind::pattern:
          lines.push_back(std::string(1, mark) + "~ " + line.text);
          break;
        case TranscriptLine::Kind::elision:
          lines.push_back(std::string(1, mark) + "...");
          break;
      }
    }
  };
  render(stdout_lines, '>');
  render(stderr_lines, '!');
  if (exit_code != 0) lines.push_back("? " + decimal(exit_code));
  return lines;
}

void run_transcript(const std::string& path, const ProgramResolver& resolve, bool update, std::source_location where) {
  const std::string text = expect_ok(platform::read_file(path), where);
  TranscriptError error;
  const std::optional<Transcript> transcript = parse_transcript(text, error);
  // The code below dereferences the transcript, so it relies on fail not returning.
  if (!transcript) fail(path + ":" + decimal(error.line) + ": " + error.reason, where);
  if (transcript->commands.empty()) {
    fail(path + ": the transcript holds no command (a line that starts with \"$ \")", where);
  }
  // One home serves all commands in file order, so a later command sees the files an earlier one
  // left there.
  const SandboxHome home = create_sandbox_home(where);
  std::vector<std::string> failures;
  // The pointers lead into the parsed transcript, which is const and outlives this list, so they
  // stay valid until the rewrite.
  std::vector<std::pair<const TranscriptCommand*, std::vector<std::string>>> replacements;
  bool all_replaceable = true;
  for (const TranscriptCommand& command : transcript->commands) {
    CommandVerdict verdict = check_command(path, *transcript, command, resolve, home, where);
    if (verdict.message.empty()) continue;
    // A failure does not stop the loop: the remaining commands still run, so one run can report or
    // update all of them.
    failures.push_back(std::move(verdict.message));
    if (verdict.replacement) {
      replacements.emplace_back(&command, std::move(*verdict.replacement));
    } else {
      all_replaceable = false;
    }
  }
  if (failures.empty()) return;
  // All or nothing: a single command that could not start, timed out or died by a signal leaves
  // the file as it was, and every failure is reported instead.
  if (update && all_replaceable) {
    // The file again, each differing command's output lines replaced, with the line ends it had.
    const std::string_view end = transcript->crlf ? "\r\n" : "\n";
    std::string rewritten;
    // The index of the first original line not yet dealt with. Replacements are in file order with
    // separate ranges, so it only moves forward. Ranges refer to the old lines, so a replacement
    // of another length shifts nothing.
    std::size_t next = 0;
    auto copy_to = [&](std::size_t stop) {
      for (; next < stop; ++next) rewritten.append(transcript->lines[next]).append(end);
    };
    for (const auto& [command, lines] : replacements) {
      copy_to(command->output_begin);
      for (const std::string& line : lines) rewritten.append(line).append(end);
      next = command->output_end;
    }
    copy_to(transcript->lines.size());
    expect_ok(write_whole_file(path, rewritten), where);
    print_err("transcript updated: " + path + "\n");
    return;
  }
  std::string message;
  for (const std::string& failure : failures) message += (message.empty() ? "" : "\n") + failure;
  // The hint is left out when some command has no replacement, as an update would then write
  // nothing.
  if (all_replaceable) message += "\nrun with UPDATE_SNAPSHOTS=1 to write what the commands did into the transcript";
  fail(std::move(message), where);
}

}  // namespace harness
