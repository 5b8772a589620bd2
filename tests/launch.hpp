#pragma once
// Launching the CLI under test: the prepared launch, its output, and the checks the cases apply.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace suite {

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
};

// A prepared launch: program, arguments, environment overrides and optional standard input. No
// working directory (the child inherits ours) and no time limit.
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

  // Runs the child to its end. Fails when it cannot be created or waited for.
  platform::Result<LaunchOutput> run() const;

  const platform::LaunchSpec& spec() const { return spec_; }

 private:
  platform::LaunchSpec spec_;
};

// "ExitStatus(ExitStatus(N))" with N in unsigned decimal. A child killed by a signal has no exit code;
// it renders as "ExitStatus(ExitStatus(signal N: NAME))" (just "signal N" for an unnamed signal) so
// that a message never passes a crash off as an exit code.
std::string render_status(const ExitStatus& status);

// True when `token` occurs in `text` as a run of identical bytes; case-sensitive, no normalisation.
// An empty token always occurs.
bool contains(std::string_view text, std::string_view token);

// Runs `command` and releases it; a launch error raises "spawn tav: " and the error at `where`.
LaunchOutput run_tav(LaunchCommand command, std::source_location where = std::source_location::current());

}  // namespace suite
