/*
 * Collects the settings of a launch, runs it to its end and checks the outcome. The setters of
 * LaunchCommand only store values; launch_spec() copies them into the platform's form, and run()
 * adds the suite's time limit where none is set, then runs the child over pipes or on a terminal.
 * The resulting LaunchOutput carries the command as the shell line made by describe(), and the
 * expect functions work from that output alone. run_or_fail() also turns launch errors and
 * timeouts into test failures.
 */
#include "harness/launch/launch.hpp"

#include <charconv>

#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/show.hpp"
#include "harness/launch/launch_spec.hpp"
#include "harness/launch/message.hpp"
#include "platform/env.hpp"
#include "platform/session.hpp"
#include "harness/text/utf8.hpp"
#include "harness/text/decimal.hpp"

namespace harness {

namespace {

// Runs `spec` to its end on a terminal of `size`: its input typed in, then the end of file.
platform::Result<platform::ProcessOutput> run_on_terminal(const platform::LaunchSpec& spec, TerminalSize size) {
  auto session = platform::Session::start(spec, platform::TerminalSize{size.columns, size.rows});
  if (!session) return session.error();
  // No deadline of its own: the time limit in the spec is what bounds the run.
  auto ended = session.value()->wait_for_end(std::nullopt);
  if (!ended) return ended.error();
  // Without a deadline the wait only returns once the child has ended.
  return std::move(*ended.value());
}

}  // namespace

std::string LaunchOutput::stdout_text() const { return decode_lossy(stdout_bytes); }
std::string LaunchOutput::stderr_text() const { return decode_lossy(stderr_bytes); }

// Arguments add up over calls of arg() and args(), in call order.
LaunchCommand& LaunchCommand::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

LaunchCommand& LaunchCommand::args(std::initializer_list<std::string_view> values) {
  for (std::string_view value : values) args_.emplace_back(value);
  return *this;
}

LaunchCommand& LaunchCommand::env(std::string name, std::string value) {
  // A repeated name is not merged: each pair is passed on, and describe() shows each in order.
  env_overrides_.emplace_back(std::move(name), std::move(value));
  return *this;
}

LaunchCommand& LaunchCommand::stdin_bytes(std::string bytes) {
  // A later call replaces the input. An empty string still counts as input given.
  stdin_bytes_ = std::move(bytes);
  return *this;
}

LaunchCommand& LaunchCommand::working_directory(std::string directory) {
  working_directory_ = std::move(directory);
  return *this;
}

LaunchCommand& LaunchCommand::env_remove(std::string name) {
  env_unset_.push_back(std::move(name));
  return *this;
}

LaunchCommand& LaunchCommand::env_clear(std::initializer_list<std::string_view> keep) {
  env_clear_ = true;
  // Replaces the names kept by an earlier call instead of adding to them.
  env_keep_.assign(keep.begin(), keep.end());
  return *this;
}

LaunchCommand& LaunchCommand::time_limit(std::chrono::nanoseconds limit) {
  time_limit_ = limit;
  return *this;
}

LaunchCommand& LaunchCommand::terminal(std::uint16_t columns, std::uint16_t rows) {
  terminal_ = TerminalSize{columns, rows};
  return *this;
}

std::optional<TerminalSize> terminal_of(const LaunchCommand& command) { return command.terminal_; }

// A setting reaches the child only if it is copied here, for run() and Interaction alike. The
// terminal size travels separately, through terminal_of() or terminal_. A missing time limit stays
// missing, so each caller fills in the suite's default.
platform::LaunchSpec launch_spec(const LaunchCommand& command) {
  platform::LaunchSpec spec;
  spec.program = command.program_;
  spec.args = command.args_;
  spec.env_overrides = command.env_overrides_;
  spec.stdin_bytes = command.stdin_bytes_;
  spec.time_limit = command.time_limit_;
  spec.working_directory = command.working_directory_;
  spec.env_clear = command.env_clear_;
  spec.env_keep = command.env_keep_;
  spec.env_unset = command.env_unset_;
  return spec;
}

platform::Result<LaunchOutput> LaunchCommand::run() const {
  platform::LaunchSpec launched = launch_spec(*this);
  if (!launched.time_limit) launched.time_limit = suite_settings().launch_time_limit;
  auto result = terminal_ ? run_on_terminal(launched, *terminal_) : platform::run_process(launched);
  if (!result) return result.error();
  platform::ProcessOutput& raw = result.value();
  // The moves take from the local result and spec, so the command stays unchanged and can be run
  // again.
  LaunchOutput output{ExitStatus{raw.code, raw.signal}, std::move(raw.stdout_bytes), std::move(raw.stderr_bytes),
                      describe(), std::nullopt, std::move(launched.stdin_bytes), terminal_};
  // A timeout is not an error of run(): it comes back as an ordinary output with this field set,
  // and the caller has to look at it.
  if (raw.timed_out) output.timed_out_after = launched.time_limit;
  return output;
}

LaunchOutput LaunchCommand::run_or_fail(std::string_view label, std::source_location where) const {
  auto output = run();
  if (!output) {
    // The label replaces only the program name in this message; the timeout message below does
    // without it.
    fail("spawn " + std::string(label.empty() ? std::string_view(program_) : label) + ": " +
             output.error().debug(),
         where);
  }
  if (output.value().timed_out_after) {
    fail(failure_message("command timed out after " + format_seconds(*output.value().timed_out_after),
                         output.value()),
         where);
  }
  return std::move(output.value());
}

namespace {

bool plain_word_char(char c) {
  // Explicit ranges do not depend on the locale and hold for negative char values, so bytes
  // outside ASCII make a word quoted.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_./:=+,@%").find(c) != std::string_view::npos;
}

// A word as a POSIX shell would read it back: as it is, or in single quotes.
void append_word(std::string& out, std::string_view word) {
  // The space goes in only after existing text, so a caller that wants the bare word passes an
  // empty string.
  if (!out.empty()) out += ' ';
  // An empty word counts as not plain: unquoted it would vanish from the line, so it is written as
  // ''.
  bool plain = !word.empty();
  for (char c : word) plain = plain && plain_word_char(c);
  if (plain) {
    out += word;
    return;
  }
  out += '\'';
  for (char c : word) {
    if (c == '\'') {
      // No escape works inside single quotes, so the quote is closed, an escaped one added and a
      // new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
}

}  // namespace

std::string LaunchCommand::describe() const {
  std::string out;
  if (working_directory_) {
    out = "cd";
    append_word(out, *working_directory_);
    out += " &&";
  }
  // The env command is needed only to clear or remove names. Overrides alone are written as
  // NAME=value before the program, a form that env also accepts, so one loop below serves both
  // cases.
  if (env_clear_ || !env_unset_.empty()) {
    if (!out.empty()) out += ' ';
    out += "env";
    if (env_clear_) out += " -i";
    for (const std::string& name : env_unset_) {
      out += " -u";
      append_word(out, name);
    }
    bool sets_path = false;
    for (const auto& [name, value] : env_overrides_) sets_path = sets_path || platform::env_names_equal(name, "PATH");
    // Kept names matter only for a cleared environment; otherwise the list is empty and the loop
    // does nothing.
    for (const std::string& name : env_clear_ ? env_keep_ : std::vector<std::string>()) {
      // Read when the text is built, not stored with the command; a kept name that has no value is
      // left out.
      const auto value = platform::get_env(name);
      const bool is_path = platform::env_names_equal(name, "PATH");
      // A PATH the launch sets itself shows with the overrides.
      if (!value || (is_path && sets_path)) continue;
      out += ' ' + name + '=';
      if (is_path) {
        // Hundreds of bytes, the same in every message of the run, and rarely the cause.
        out += "\xE2\x80\xA6";  // the ellipsis
        continue;
      }
      std::string quoted;
      append_word(quoted, *value);
      out += quoted;
    }
  }
  for (const auto& [name, value] : env_overrides_) {
    if (!out.empty()) out += ' ';
    out += name;
    out += '=';
    // Quoted in a string of its own, because append_word() would put a space after the equals
    // sign. The value "a b" gives NAME='a b', and an empty one NAME=''.
    std::string quoted;
    append_word(quoted, value);
    out += quoted;
  }
  append_word(out, program_);
  for (const std::string& word : args_) append_word(out, word);
  return out;
}

std::string format_seconds(std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  std::string text = decimal(count / 1'000'000'000);
  // Adding a whole second puts a 1 in front that preserves the leading zeros, and substr(1) drops
  // it again: 50,000,000 ns gives 1050000000, then "050000000", and without trailing zeros "05",
  // so the text is "0.05 s". Whole seconds leave nothing here and get no decimal point.
  std::string fraction = decimal(1'000'000'000 + count % 1'000'000'000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text + " s";
}

void expect_success(const LaunchOutput& output, std::source_location where) {
  if (!output.status.success()) fail(failure_message("expected exit code 0", output), where);
}

void expect_failure(const LaunchOutput& output, std::source_location where) {
  if (output.status.success()) fail(failure_message("expected a failure (any ending but exit code 0)", output), where);
}

void expect_exit_code(const LaunchOutput& output, std::uint32_t code, std::source_location where) {
  // An ending by signal fails whatever the code field holds, so a killed child does not pass as an
  // exit with the expected code.
  if (output.status.signal || output.status.code != code) {
    fail(failure_message("expected exit code " + decimal(code), output), where);
  }
}

namespace {

void check_contains(const LaunchOutput& output, Stream stream, std::string_view token, std::source_location where) {
  // An exact byte search: an empty token is found in any output, and a line end from a terminal
  // has to be given as "\r\n".
  if (stream_bytes(output, stream).find(token) != std::string::npos) return;
  fail(failure_message(std::string(stream_title(stream)) + " does not hold " + quote_for_message(token), output), where);
}

}  // namespace

void expect_stdout_contains(const LaunchOutput& output, std::string_view token, std::source_location where) {
  check_contains(output, Stream::stdout_, token, where);
}

void expect_stderr_contains(const LaunchOutput& output, std::string_view token, std::source_location where) {
  check_contains(output, Stream::stderr_, token, where);
}

}  // namespace harness
