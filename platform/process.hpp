#pragma once
// Command runner: launches a program with arguments, environment overrides and standard input, and
// captures its exit status and both output streams. No shell is involved.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace platform {

struct LaunchSpec {
  std::string program;                                            // path of the executable
  std::vector<std::string> args;                                  // arguments after the program
  std::vector<std::pair<std::string, std::string>> env_overrides;  // replace or add, in order
  std::optional<std::string> stdin_bytes;                         // absent: empty, closed input
  // Windows: the child gets a console of its own, without a window (CREATE_NO_WINDOW), which its own
  // children share, so that a console control event generated there (interrupt_console) reaches no
  // one else. Its standard streams are still our pipes. Ignored on POSIX.
  bool own_console = false;
  // The child's working directory; absent: ours. A relative program path is not resolved against it
  // the same way on every platform, so give the program by absolute path or bare name.
  std::optional<std::string> working_directory;
  // Start from an empty environment and inherit only the variables named in `env_keep`.
  bool env_clear = false;
  std::vector<std::string> env_keep;
  // Inherited variables the child does not get (overrides still apply after them).
  std::vector<std::string> env_unset;
};

struct ProcessOutput {
  std::uint32_t code = 0;           // exit code; meaningful when `signal` is absent
  std::optional<int> signal;        // POSIX: the signal that killed the child
  std::string stdout_bytes;
  std::string stderr_bytes;

  bool success() const { return !signal && code == 0; }
};

// Runs the child to completion, with no time limit. Fails when the process cannot be created (a
// failed exec included) or waiting for it fails. A child that stops reading its input early is not an
// error. Safe to call from several threads at once: pipe ends are never inherited by other children.
Result<ProcessOutput> run_process(const LaunchSpec& spec);

// Conventional name of a signal ("SIGKILL"), or "" when unknown.
std::string signal_name(int signal);

// Builds a Windows command line from arguments by the Microsoft C runtime's quoting convention
// (pure logic, kept here so it is tested on every platform).
std::string quote_windows_command_line(const std::vector<std::string>& argv);

}  // namespace platform
