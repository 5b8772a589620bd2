#pragma once
// What platform/process.cpp shares with process_posix.cpp and process_win32.cpp: the environment
// merge and the workers that talk to a started child over its three pipes. For those files only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace platform::process_os {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// The name in a "NAME=value" entry. A name may start with '=' (the hidden per-drive directories of
// Windows, "=C:=C:\dir"), so it ends at the first '=' after the first character.
std::string_view entry_name(std::string_view entry);

// `inherited` "NAME=value" entries with the overrides applied: a variable of the same name (as
// env_names_equal compares) is replaced in place, further copies of it are dropped so that the child
// cannot pick a stale one, and any other override is appended, in order.
std::vector<std::string> merge_environment(std::vector<std::string> inherited, const Overrides& overrides);

// The child's environment from ours (`inherited`, "NAME=value" entries) as `spec` shapes it: with
// env_clear only the env_keep variables stay, env_unset variables go, then the overrides apply
// (merge_environment). Names compare as env_names_equal does.
std::vector<std::string> child_environment_of(std::vector<std::string> inherited, const LaunchSpec& spec);

// Refuses what a child cannot be given as asked, before anything is created: a program, argument,
// working directory, variable name or value holding a NUL byte (the OS would cut it there), and an
// override whose name is empty or holds '=' (the child would read a malformed entry, or another
// variable). An invalid_input error naming the part and the program; nothing when the launch is sound.
Status check_launch(const LaunchSpec& spec);

// The value of `variable` among "NAME=value" entries (names compared as env_names_equal does), or
// nothing; path_value looks up PATH.
std::optional<std::string_view> variable_value(const std::vector<std::string>& entries, std::string_view variable);
std::optional<std::string_view> path_value(const std::vector<std::string>& entries);

// Whether the child's PATH may differ from ours: the environment is cleared, or PATH is set or unset.
bool changes_path(const LaunchSpec& spec);

// Where a search of `path` (directories separated by `separator`) looks for the bare `program`, in
// order: each directory joined with the program, an empty directory meaning the current one (the
// program alone), as a shell's search does.
std::vector<std::string> program_candidates(std::string_view program, std::string_view path, char separator);

// Whether `program` is a bare name by Windows' rules, one a search finds: not empty, and no '/', '\\'
// or drive ("C:").
bool is_bare_windows_name(std::string_view program);

// Where a Windows search of `path` (directories separated by ';' outside quotes, quotes removed, empty
// ones skipped) looks for the bare `program`, in order: in each directory the name as given, then, when it
// has no extension, the name with each extension of `pathext` (";"-separated, as PATHEXT), in order.
std::vector<std::string> windows_program_candidates(std::string_view program, std::string_view path,
                                                    std::string_view pathext);

// The files a Windows launch tries, in order, for its program: the windows_program_candidates of the
// child's PATH (`system_path` when it has none) and PATHEXT (by default ".COM;.EXE;.BAT;.CMD"), a
// relative one taken from the child's working directory. Nothing when the system's own search
// stands: the program is not a bare name, or the launch leaves the child our PATH (changes_path).
std::optional<std::vector<std::string>> windows_program_files(const LaunchSpec& spec,
                                                              const std::vector<std::string>& child_env,
                                                              std::string_view system_path);

// The deadline of a launch of `spec` that starts at `start`: absent without a time limit; a limit
// that reaches past the clock's last instant saturates to that instant (waited for in slices, so
// that no wait converts it into a time that overflows). Fails for a negative limit.
Result<std::optional<std::chrono::steady_clock::time_point>> deadline_of(const LaunchSpec& spec,
                                                                         std::chrono::steady_clock::time_point start);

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
