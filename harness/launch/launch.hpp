#pragma once
// Launching a program under test and checking what it did: the prepared launch, its output, and
// checks whose failure messages say what was run, how it ended and what it wrote.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/core/built_program.hpp"
#include "platform/error.hpp"

namespace platform {
struct LaunchSpec;
}  // namespace platform

namespace harness {

// How the child ended: an exit code, or (POSIX) the signal that killed it.
struct ExitStatus {
  std::uint32_t code = 0;
  std::optional<int> signal;

  // True only for exit code 0; a child killed by a signal never succeeded, whatever `code` says.
  bool success() const { return !signal && code == 0; }
};

// The size of the terminal a launch runs on, in character cells.
struct TerminalSize {
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
};

// What a finished child left behind.
struct LaunchOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::string command;  // what was run, as describe() gave it
  // Set when the launch's time limit ended it: the status is how the tree was ended, and the output
  // is what the child wrote before.
  std::optional<std::chrono::nanoseconds> timed_out_after;
  // What the launch wrote to the child's standard input, when it gave one (a failure shows it).
  std::optional<std::string> stdin_bytes;
  // Set when the child ran on a terminal (LaunchCommand::terminal). Standard output and standard
  // error are then one stream: `stdout_bytes` holds everything the terminal received, as it received
  // it (line ends as "\r\n", the input echoed), and `stderr_bytes` is empty.
  std::optional<TerminalSize> terminal = std::nullopt;

  // The output as text: UTF-8 with every invalid sequence replaced by U+FFFD. The bytes stay as they are.
  std::string stdout_text() const;
  std::string stderr_text() const;
};

// A prepared launch: program, arguments, environment overrides, optional standard input and an
// optional time limit; sealed further when asked, with a working directory of the child's own and an
// environment cleared or pruned. The child heads a tree of its own: whatever it started and left
// running is ended when the launch ends, and the time limit ends the whole tree at once.
class LaunchCommand {
 public:
  explicit LaunchCommand(std::string program) : program_(std::move(program)) {}

  // Appends one argument.
  LaunchCommand& arg(std::string value);
  // Appends arguments in order.
  LaunchCommand& args(std::initializer_list<std::string_view> values);
  // Appends the arguments of any range whose elements make a string (std::vector<std::string>,
  // std::span<const std::string_view>, an array of C strings, a view), in order.
  template <std::ranges::input_range Range>
    requires std::constructible_from<std::string, std::ranges::range_reference_t<Range>>
  LaunchCommand& args(Range&& values) {
    for (auto&& value : values) args_.emplace_back(value);
    return *this;
  }
  // Adds an environment override (applied over the inherited environment, in order).
  LaunchCommand& env(std::string name, std::string value);
  // Sets the bytes written to the child's standard input, replacing any set before. Without it the
  // child sees an empty, closed input.
  LaunchCommand& stdin_bytes(std::string bytes);
  // Ends the launch's whole tree when the child has not ended and closed its output `limit` after its
  // start; replaces the suite-wide default (TEST_LAUNCH_TIMEOUT) for this launch.
  LaunchCommand& time_limit(std::chrono::nanoseconds limit);
  // Runs the child in `directory` (ours is shared by every case's thread, so it is never changed).
  // Give the program by absolute path or bare name: a relative path is not resolved alike everywhere.
  LaunchCommand& working_directory(std::string directory);
  // The child does not inherit `name` (an override of it still applies).
  LaunchCommand& env_remove(std::string name);
  // The child inherits no variable but those named in `keep`; the overrides still apply. On Windows
  // many programs need SYSTEMROOT (and TEMP) to start at all: keep them there.
  LaunchCommand& env_clear(std::initializer_list<std::string_view> keep = {});
  // Runs the child on a new pseudo-terminal of `columns` x `rows` cells, which is its standard
  // streams and its controlling terminal, as in a user's terminal window; see LaunchOutput::terminal
  // for what the output holds. The input given (stdin_bytes) is typed in, then the end of file
  // (Ctrl-D). POSIX; on Windows the launch fails saying what is missing.
  LaunchCommand& terminal(std::uint16_t columns = 80, std::uint16_t rows = 24);

  // Runs the child to its end, or to its time limit (LaunchOutput::timed_out_after). Fails when it
  // cannot be created or waited for.
  platform::Result<LaunchOutput> run() const;
  // Runs the child to its end; a launch error raises "spawn " + `label` (the program when empty)
  // + ": " + the error's description at `where`, and a launch ended by its time limit raises
  // "command timed out after N s" with the command and the output so far, as the checks below word it.
  LaunchOutput run_or_fail(std::string_view label = {},
                           std::source_location where = std::source_location::current()) const;

  // The overrides as NAME=value, the program and its arguments, each word in single quotes when it
  // holds anything but letters, digits and -_./:=+,@%: `HOME=/tmp/h prog new 'two words'`. A sealed
  // launch reads as a POSIX shell would run it again: `cd DIR && ` before, and `env -i` (with the
  // kept variables and their values as they are now) or `env -u NAME` before the overrides. An
  // inherited PATH, long and the same in every message, shows as `PATH=…`; one the launch sets
  // shows in full.
  std::string describe() const;

 private:
  // What the platform runs for this command (harness/launch/launch_spec.hpp).
  friend platform::LaunchSpec launch_spec(const LaunchCommand& command);
  friend std::optional<TerminalSize> terminal_of(const LaunchCommand& command);

  std::string program_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, std::string>> env_overrides_;
  std::optional<std::string> stdin_bytes_;
  std::optional<std::chrono::nanoseconds> time_limit_;
  std::optional<std::string> working_directory_;
  bool env_clear_ = false;
  std::vector<std::string> env_keep_;
  std::vector<std::string> env_unset_;
  std::optional<TerminalSize> terminal_;
};

// A duration in seconds as the messages show it: "2 s", "0.5 s", "1.25 s" (at most nine decimals).
std::string format_seconds(std::chrono::nanoseconds duration);

// How a launch ended, as every failure message says it: "exit code N" (with N in hexadecimal too when
// it is 0x80000000 or above, as Windows status codes such as 0xC0000409 are read), or "killed by
// signal N (NAME)" ("killed by signal N" for a signal without a name).
std::string describe_exit(const ExitStatus& status);

// Checks of a finished launch. Each raises a failure at `where` that says what was expected, then
// the command as it can be run again, how it ended, the standard input given (cut like an output,
// with its size and a digest when cut) and both outputs, quoted (trailing spaces and line
// ends visible) and each cut after 2 KiB with a count of the bytes left out:
//   expected exit code 0
//     command: prog --flag
//     status: exit code 2
//     stdout: ""
//     stderr: "prog: no such file\n"
void expect_success(const LaunchOutput& output, std::source_location where = std::source_location::current());
// Any ending but exit code 0, a signal included.
void expect_failure(const LaunchOutput& output, std::source_location where = std::source_location::current());
void expect_exit_code(const LaunchOutput& output, std::uint32_t code,
                      std::source_location where = std::source_location::current());
// `token` occurs in the output's bytes: an exact, case-sensitive search; an empty token always occurs.
void expect_stdout_contains(const LaunchOutput& output, std::string_view token,
                            std::source_location where = std::source_location::current());
void expect_stderr_contains(const LaunchOutput& output, std::string_view token,
                            std::source_location where = std::source_location::current());

}  // namespace harness
