#pragma once
// What platform/process.cpp shares with process_posix.cpp and process_win32.cpp: the launch's prelude
// (checks, deadline, the child's environment and arguments, its pipes) and the program search. For
// those files only.

#include <array>
#include <chrono>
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

// What a launch prepares before anything is created, the same on every platform: the launch checked
// (check_launch), its deadline (deadline_of from now: the limit counts from the start of the launch,
// the child's creation included), the child's environment (child_environment_of over `inherited`,
// our "NAME=value" entries) and its argument vector, the program first.
struct Prelude {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::vector<std::string> env;
  std::vector<std::string> argv;
};
Result<Prelude> prepare_launch(const LaunchSpec& spec, std::vector<std::string> inherited);

// The three pipes of a launch, for the child's input, output and error in that order, each made by
// the platform's make_pipe(); the first failure is the result.
template <class Pipe, class MakePipe>
Result<std::array<Pipe, 3>> make_pipes(MakePipe make_pipe) {
  std::array<Pipe, 3> pipes;
  for (Pipe& pipe : pipes) {
    Result<Pipe> made = make_pipe();
    if (!made) return made.error();
    pipe = std::move(made.value());
  }
  return pipes;
}

}  // namespace platform::process_os
