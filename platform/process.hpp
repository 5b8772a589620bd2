#pragma once
// Command runner: launches a program with arguments, environment overrides and standard input, and
// captures its exit status and both output streams. No shell is involved.

#include <chrono>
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
  // Absent: the launch takes as long as it takes. Else, once this much time has passed since the
  // start and the child has not both ended and closed its output, its whole tree is ended at once.
  // A limit past the clock's range never runs out; a negative one makes the launch fail.
  std::optional<std::chrono::nanoseconds> time_limit;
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
  bool timed_out = false;           // the time limit ended the tree; the output is what came before

  bool success() const { return !signal && code == 0; }
};

// Runs the child to completion: until it has ended and its output streams are closed, or until its
// time limit. The child heads a tree of its own (POSIX: a new process group; Windows: a job object),
// and whatever of that tree is still running when the launch ends (a background process the child
// started) is ended with it. A process that leaves the tree on purpose (setsid, a daemon) is beyond
// this, but a time limit still ends the launch (within half a second) while such a process holds its
// output or input open: we stop reading and writing and close our ends. Fails when the process
// cannot be created (a failed exec included) or waiting for it fails. A child that stops reading its
// input early is not an error. Safe to call from several threads at once: pipe ends are never
// inherited by other children.
Result<ProcessOutput> run_process(const LaunchSpec& spec);

// Conventional name of a signal ("SIGKILL"), or "" when unknown.
std::string signal_name(int signal);

// Builds a Windows command line from arguments by the Microsoft C runtime's quoting convention
// (pure logic, kept here so it is tested on every platform).
std::string quote_windows_command_line(const std::vector<std::string>& argv);

}  // namespace platform
