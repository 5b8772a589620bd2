#pragma once
// The children the command runner started and has not yet finished with, so that the process's
// shutdown (shutdown.hpp) can end them; used by the command runner only.
//
// A child heads a tree: whatever it starts belongs to the tree too (POSIX: the child's own process
// group, which its descendants inherit; Windows: a job object of the child's own, which its
// descendants join). Ending a child always ends its whole tree at once, so that a wrapper that forks,
// or a script that runs its real program without exec, leaves nothing running.
//
// Children are created concurrently, but the shutdown step waits for the creations in progress and
// refuses later ones, so every child created is seen by it and none is created after it began. The
// step ends each registered tree, then reaps each child and keeps its status for the launching thread
// (which may still be waiting for it), so a child id is never reused while it is registered.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/error.hpp"

namespace platform::children {

// The OS's name for a child: its pid on POSIX, its process handle on Windows.
using ChildId = std::intptr_t;

// A child and the tree it heads. POSIX: `tree` is the process group, whose id is the child's pid.
// Windows: `tree` is the handle of the child's job object, or 0 when the child could not be put in
// one (then its tree is the child alone).
struct Child {
  ChildId id = 0;
  std::intptr_t tree = 0;
};

// Runs `create` (possibly at the same time as other creations) and registers the child it returns.
// Once shutdown has begun, `create` is not called and the result is an error of kind `interrupted`.
Result<ChildId> create_tracked(const std::function<Result<Child>()>& create);

// Waits until the tracked child itself has ended, without taking its status, or until `deadline`
// passes (false then). No deadline: waits as long as it takes.
Result<bool> await_end(ChildId id, std::optional<std::chrono::steady_clock::time_point> deadline);

// Ends the child's whole tree at once (used when a launch runs out of time); the child stays
// registered until finish_tracked.
void end_tree(ChildId id);

// Call once the child has ended and its output is read: ends whatever is left of its tree (a
// background process it started), takes its status and unregisters it. POSIX: the wait status.
// Windows: 0; the process handle stays the caller's to read the exit code from and close.
Result<int> finish_tracked(ChildId id);

// Ends every registered tree at once, without waiting for anything: the quick part of the shutdown,
// for a second termination request that cannot wait for the whole shutdown.
void end_all_trees_now() noexcept;

// Per platform (children_posix.cpp, children_win32.cpp), called with the registry's lock held:
// ends the whole tree at once, without waiting (SIGKILL to the group; TerminateJobObject).
void terminate_tree(const Child& child);
// Waits until the child has ended, without taking its status (waitid with WNOWAIT; a wait on the
// handle), or until `deadline`: false then. A child already reaped by someone else counts as ended.
Result<bool> wait_until_ended(ChildId id, std::optional<std::chrono::steady_clock::time_point> deadline);
// Takes the status of an ended child (waitpid; 0 on Windows) and releases what holds its tree (the
// job handle).
Result<int> reap(const Child& child);

}  // namespace platform::children
