#pragma once
// The pipe workers of a launch, for a platform whose pipe calls block (Windows' anonymous pipes): the
// child's input is fed and each of its outputs drained on a thread of a shared pool, while the
// launching thread waits for the child. For the Windows launchers only (session_win32.cpp takes the
// calls that can be given up); the POSIX runner serves the
// three pipes on the launching thread in one poll() loop and uses none of this.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace platform::process_os {

// Our ends of a started child's pipes, as operations the platform provides. Each operation closes
// the end it works on when it is done; the close_* operations are safe after that.
struct ChildPipes {
  std::function<void(const std::string&)> write_input;  // writes all it can, ignoring a reader gone
  std::function<void(std::string&)> read_output;        // appends the child's output up to its end
  std::function<void(std::string&)> read_error;         // the same for its error stream
  std::function<void()> close_input;
  std::function<void()> close_output;
  std::function<void()> close_error;
  // Makes the three operations above give up soon, whether they are under way or not yet started: a
  // reader first takes what is already in its pipe. For ends that a process outside the child's tree
  // (one that left it: a new session, a daemon) holds open. Called once, from the launching thread.
  std::function<void()> give_up;
};

// ChildPipes over our three ends (handles with get() and reset()), given the platform's pipe
// operations: write_all(end, bytes), which ignores a reader gone, read_to_end(end, out), and
// give_up(), which makes both give up as ChildPipes::give_up says. The ends must outlive the
// operations.
template <class End, class WriteAll, class ReadToEnd, class GiveUp>
ChildPipes pipes_over(End& input, End& output, End& error, WriteAll write_all, ReadToEnd read_to_end,
                      GiveUp give_up) {
  ChildPipes pipes;
  pipes.give_up = give_up;
  pipes.write_input = [&input, write_all](const std::string& bytes) {
    write_all(input.get(), bytes);
    input.reset();
  };
  pipes.read_output = [&output, read_to_end](std::string& out) {
    read_to_end(output.get(), out);
    output.reset();
  };
  pipes.read_error = [&error, read_to_end](std::string& out) {
    read_to_end(error.get(), out);
    error.reset();
  };
  pipes.close_input = [&input] { input.reset(); };
  pipes.close_output = [&output] { output.reset(); };
  pipes.close_error = [&error] { error.reset(); };
  return pipes;
}

// The calls on a launch's pipe ends in progress, for a platform whose blocked pipe calls only a
// cancellation from another thread ends (Windows: CancelIoEx on the end). Thread-safe.
class PipeCalls {
 public:
  // Before a call on `end`: false once giving up began, and then the call must not start.
  bool enter(std::intptr_t end);
  // After the call on `end` returned.
  void leave(std::intptr_t end);
  // Refuses every later call, then cancels the calls in progress, `cancel(end)` each, round after
  // round until none is left: a call cancelled just before it began to wait would wait on.
  void give_up(const std::function<void(std::intptr_t)>& cancel);

 private:
  std::mutex mutex_;
  bool giving_up_ = false;
  std::vector<std::intptr_t> in_progress_;
};

// A started child's end, as operations the platform provides.
struct ChildControl {
  // Waits until the child itself has ended, or until the deadline (false then).
  std::function<Result<bool>(std::optional<std::chrono::steady_clock::time_point>)> await_end;
  // Ends the child's whole tree at once.
  std::function<void()> end_tree;
  // Once the child has ended and its output is read: ends what is left of its tree and puts its
  // status into the output.
  std::function<Status(ProcessOutput&)> finish;
};

// Feeds `input` (when given) to the child and drains both of its output streams on worker threads,
// waits for the child's end, and joins every worker before it finishes the child and returns. With a
// deadline, the child's tree is ended when the workers and the child are not all done by then, and
// the output is marked as timed out; workers still not done a short grace later (a process that
// left the tree holds a pipe) are made to give up, so the launch ends all the same. A worker that cannot be started is an error; the ends it would
// have served are closed, so the child can still run to its end and be waited for.
Result<ProcessOutput> exchange_with_child(ChildPipes& pipes, const std::optional<std::string>& input,
                                          const ChildControl& control, const std::string& program,
                                          std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace platform::process_os
