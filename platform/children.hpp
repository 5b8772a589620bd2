#pragma once
// The children the command runner started and has not yet waited for, so that the process's
// shutdown (shutdown.hpp) can end them; used by the command runner only.
//
// Children are created concurrently, but the shutdown step waits for the creations in progress and
// refuses later ones, so every child created is seen by it and none is created after it began. The
// step terminates each registered child, then reaps it and keeps its status for the launching thread
// (which may still be waiting for it), so a child id is never reused while it is registered.

#include <cstdint>
#include <functional>

#include "platform/error.hpp"

namespace platform::children {

// The OS's name for a child: its pid on POSIX, its process handle on Windows.
using ChildId = std::intptr_t;

// Runs `create` (possibly at the same time as other creations) and registers the child it returns. Once shutdown has
// begun, `create` is not called and the result is an error of kind `interrupted`.
Result<ChildId> create_tracked(const std::function<Result<ChildId>()>& create);

// Waits until the tracked child `id` has ended, then unregisters it. POSIX: the child is reaped and
// its wait status returned. Windows: returns 0, and the handle stays the caller's to read the exit
// code from and close.
Result<int> await_tracked(ChildId id);

// Per platform (children_posix.cpp, children_win32.cpp), called with the registry's lock held:
// ends the child at once, without waiting (SIGKILL; TerminateProcess).
void terminate_now(ChildId id);
// Waits until the child has ended, without taking its status (waitid with WNOWAIT; a wait on the
// handle). A child already reaped by someone else counts as ended.
Status wait_until_ended(ChildId id);
// Takes the status of an ended child (waitpid; 0 on Windows).
Result<int> reap(ChildId id);

}  // namespace platform::children
