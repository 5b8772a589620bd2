#pragma once
// Launching a program under test and checking what it did: the prepared launch, its output, and
// checks whose failure messages say what was run, how it ended and what it wrote.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace harness {

// How the child ended: an exit code, or (POSIX) the signal that killed it.
struct ExitStatus {
  std::uint32_t code = 0;
  std::optional<int> signal;

  // True only for exit code 0; a child killed by a signal never succeeded, whatever `code` says.
  bool success() const { return !signal && code == 0; }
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
  explicit LaunchCommand(std::string program) { spec_.program = std::move(program); }

  // Appends one argument.
  LaunchCommand& arg(std::string value);
  // Appends arguments in order.
  LaunchCommand& args(std::initializer_list<std::string_view> values);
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

  // Runs the child to its end, or to its time limit (LaunchOutput::timed_out_after). Fails when it
  // cannot be created or waited for.
  platform::Result<LaunchOutput> run() const;
  // Runs the child to its end; a launch error raises "spawn " + `label` (the program when empty)
  // + ": " + the error's description at `where`, and a launch ended by its time limit raises
  // "command timed out after N s" with the command and the output so far (launch_failure_message).
  LaunchOutput run_or_fail(std::string_view label = {},
                           std::source_location where = std::source_location::current()) const;

  // The overrides as NAME=value, the program and its arguments, each word in single quotes when it
  // holds anything but letters, digits and -_./:=+,@%: `HOME=/tmp/h prog new 'two words'`. A sealed
  // launch reads as a POSIX shell would run it again: `cd DIR && ` before, and `env -i` (with the
  // kept variables and their values as they are now) or `env -u NAME` before the overrides.
  std::string describe() const;

  const platform::LaunchSpec& spec() const { return spec_; }

 private:
  platform::LaunchSpec spec_;
};

// A duration in seconds as the messages show it: "2 s", "0.5 s", "1.25 s" (at most nine decimals).
std::string format_seconds(std::chrono::nanoseconds duration);

// "ExitStatus(ExitStatus(N))" with N in unsigned decimal. A child killed by a signal has no exit code;
// it renders as "ExitStatus(ExitStatus(signal N: NAME))" (just "signal N" for an unnamed signal) so
// that a message never passes a crash off as an exit code.
std::string render_status(const ExitStatus& status);

// True when `token` occurs in `text` as a run of identical bytes; case-sensitive, no normalisation.
// An empty token always occurs.
bool contains(std::string_view text, std::string_view token);

// `what`, then one line each for the command, the status and both outputs (as text, each cut after
// 2 KiB with "... (N more bytes left out)"):
//   expected exit status 0
//     command: prog --flag
//     status: ExitStatus(ExitStatus(2))
//     stdout: ...
//     stderr: ...
std::string launch_failure_message(std::string_view what, const LaunchOutput& output);

// Checks of a finished launch. Each raises a failure at `where` with launch_failure_message.
void expect_success(const LaunchOutput& output, std::source_location where = std::source_location::current());
// Any ending but exit code 0, a signal included.
void expect_failure(const LaunchOutput& output, std::source_location where = std::source_location::current());
void expect_exit_code(const LaunchOutput& output, std::uint32_t code,
                      std::source_location where = std::source_location::current());
// `token` occurs in the output's bytes (see contains).
void expect_stdout_contains(const LaunchOutput& output, std::string_view token,
                            std::source_location where = std::source_location::current());
void expect_stderr_contains(const LaunchOutput& output, std::string_view token,
                            std::source_location where = std::source_location::current());

}  // namespace harness
