#pragma once
// An interactive launch: the child runs while the case talks to it, as a user at a prompt would:
// wait for a text or a pattern, answer, close the input, wait for the end, then check the finished
// launch with the usual checks.
//
//   Interaction session(LaunchCommand(tool).arg("init").terminal(80, 24));
//   session.expect("Project name? ").send_line("demo");
//   session.expect_match("created .*demo");
//   LaunchOutput done = session.wait();
//   expect_success(done);
//
// Each wait for output looks at what arrived after the end of the previous match, so a prompt that
// comes twice is waited for twice. A wait that is not met within its time, or that the end of the
// output makes hopeless, fails the case at the caller's line with the command, how it stands (still
// running, or how it ended), what was sent, and everything received so far, quoted and cut as the
// checks cut it. The process-tree rules of every launch hold: the tree ends when the interaction
// ends (also when it is dropped early, or a check fails), stop() ends it at once, and the launch's
// time limit (the command's own, or the suite's default) ends it whatever the case is doing.
//
// Over pipes the waits read standard output; on a terminal (LaunchCommand::terminal) everything the
// terminal shows, the input echoed and line ends as "\r\n". Terminals are POSIX only: on Windows a
// start on one fails saying what is missing.

#include <chrono>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "harness/launch/launch.hpp"

namespace platform {
class Session;
}  // namespace platform

namespace harness {

class Interaction {
 public:
  // How long a wait for output takes at most unless told otherwise.
  static constexpr std::chrono::seconds kDefaultWait{10};

  // Starts `command` (its input, when it has one, is sent first). A launch error raises
  // "spawn PROGRAM: ..." at `where`.
  explicit Interaction(const LaunchCommand& command, std::source_location where = std::source_location::current());
  // Ends the child's tree if it is still running.
  ~Interaction();
  Interaction(Interaction&& other) noexcept;
  Interaction& operator=(Interaction&&) = delete;
  Interaction(const Interaction&) = delete;
  Interaction& operator=(const Interaction&) = delete;

  // Waits until the output after the previous match holds `text` (exact bytes), for at most `within`.
  Interaction& expect(std::string_view text, std::chrono::nanoseconds within = kDefaultWait,
                      std::source_location where = std::source_location::current());
  // The same for a pattern of the harness's regular expressions (regex.hpp); a pattern the syntax
  // refuses fails at once, before any wait.
  Interaction& expect_match(std::string_view pattern, std::chrono::nanoseconds within = kDefaultWait,
                            std::source_location where = std::source_location::current());

  // Sends `bytes` to the child's input; what it does not take at once is written while later calls
  // wait. Fails once the input is closed or the child has been waited for. Bytes sent to a child
  // that has ended without reading them are dropped, as a launch's input is.
  Interaction& send(std::string_view bytes, std::source_location where = std::source_location::current());
  // `line` and a line feed.
  Interaction& send_line(std::string_view line, std::source_location where = std::source_location::current());
  // Ends the child's input once what was sent is written (on a terminal: the end-of-file character,
  // as Ctrl-D). Again: nothing more happens.
  Interaction& close_input();

  // Closes the input and waits until the child has ended and its output is closed, then gives the
  // finished launch (the same one on every later call). Fails when that takes longer than `within`
  // (absent: as long as the launch's time limit allows) or the time limit ended the launch.
  LaunchOutput wait(std::optional<std::chrono::nanoseconds> within = std::nullopt,
                    std::source_location where = std::source_location::current());

  // Ends the child's whole tree at once; wait() then tells how it ended.
  void stop();

  // Everything received so far: standard output on pipes; the terminal's stream on a terminal.
  const std::string& received() const;

 private:
  // Waits until `found` (given the text after the cursor) gives the end of a match, or fails.
  template <class Find>
  void wait_for(std::string_view what, std::chrono::nanoseconds within, Find found, std::source_location where);
  // The failure of a wait that was not met: `what`, then how things stand and what arrived.
  [[noreturn]] void fail_wait(std::string_view what, std::source_location where);
  // The finished launch as a LaunchOutput, once wait_for_end gave it.
  void take_end();

  std::unique_ptr<platform::Session> session_;
  std::string command_;
  std::optional<TerminalSize> terminal_;
  std::optional<std::chrono::nanoseconds> time_limit_;
  std::string sent_;
  bool sent_any_ = false;
  std::size_t cursor_ = 0;  // where the next wait for output starts looking
  std::optional<LaunchOutput> finished_;
};

}  // namespace harness
