#pragma once
// A child that runs while we talk to it: started, read as its output arrives, written to, waited for
// and ended at any time; over pipes or on a pseudo-terminal. run_process (process.hpp) runs a child to
// its end in one call; a session lets the caller take turns with it, as a user at a prompt does.
//
// The process-tree rules are run_process's: the child heads a tree of its own (POSIX: a new session,
// which is also its process group; Windows: a job object), the tree is ended when the session ends,
// whether the child ended or not, and stop() or the launch's time limit ends it at once. The session
// is tracked like every launch, so the process's shutdown ends it too.
//
// Not thread-safe: one thread drives a session.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace platform {

// The size of a pseudo-terminal in character cells.
struct TerminalSize {
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
};

// What a wait for output saw.
enum class SessionProgress {
  output,    // new output arrived
  ended,     // every output stream is closed (the child and what it started let go of them)
  deadline,  // the deadline passed first
};

class Session {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `spec`'s program. With `terminal`, its standard streams are the subsidiary end of a new
  // pseudo-terminal of that size, which is also its controlling terminal: what it writes to standard
  // output and standard error arrives as one stream, as the terminal shows it (the terminal's line
  // discipline turns "\n" into "\r\n" and echoes what we send). Without, they are three pipes.
  // `spec.stdin_bytes`, when given, is sent first. `spec.time_limit` counts from now: once it passes,
  // the next call on the session ends the tree. Fails when the terminal or the process cannot be made;
  // on a system without pseudo-terminals (an older Windows, an emulation), the error names what is missing.
  static Result<std::unique_ptr<Session>> start(const LaunchSpec& spec, std::optional<TerminalSize> terminal);

  // Ends the child's tree if it is still running and reaps the child.
  virtual ~Session() = default;

  // Waits until more output arrives, every output stream is closed, or `deadline` passes (absent: as
  // long as it takes), writing pending input meanwhile. Output is appended to output() and
  // error_output(). At the launch's time limit the tree is ended and the result is `deadline`.
  virtual Result<SessionProgress> wait_for_output(std::optional<Clock::time_point> deadline) = 0;

  // Queues `bytes` for the child's standard input and writes what the child takes now; the rest goes
  // while the session waits. Fails after close_input() or once the session has finished.
  virtual Status send(std::string_view bytes) = 0;
  // Ends the child's input once what was queued is written: on pipes the pipe is closed; on a
  // terminal the end-of-file character is sent (twice after a line that is not ended: once to pass
  // the line on, once for the end of file), as a user types Ctrl-D. Calling it again does nothing.
  virtual void close_input() = 0;

  // Waits until the child has ended and its output streams are closed, or `deadline` (nothing then,
  // and the child runs on). Closes the input first when it is still open, so that a child reading to
  // the end of its input is not kept waiting. Once the child has ended, what is left of its tree is
  // ended and the child reaped; the status, with everything it wrote, is returned by every later call.
  virtual Result<std::optional<ProcessOutput>> wait_for_end(std::optional<Clock::time_point> deadline) = 0;

  // Ends the child's whole tree at once; wait_for_end() then gives how it ended.
  virtual void stop() = 0;

  // Everything received so far: on a terminal, everything; on pipes, the standard output.
  virtual const std::string& output() const = 0;
  // On pipes, the standard error received so far; on a terminal, always empty.
  virtual const std::string& error_output() const = 0;
  // Whether the launch's time limit ended the tree.
  virtual bool timed_out() const = 0;

 protected:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace platform
