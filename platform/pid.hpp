#pragma once
// Process ids: this process's and its parent's, whether a process is still running, and sending a
// signal. The end-to-end tests use them to follow the children of the program under test.

#include <cstdint>
#include <optional>

#include "platform/error.hpp"

namespace platform {

// The calling process's id (getpid; GetCurrentProcessId).
std::uint64_t current_process_id();

// The id of the process that started this one (getppid); nothing on Windows, which keeps no such
// link that stays true.
std::optional<std::uint64_t> parent_process_id();

// True while a process with this id exists and has not ended. A process that ended but was not yet
// reaped by its parent (POSIX) counts as ended where /proc shows its state, else as running.
bool process_running(std::uint64_t id);

// Sends `signal` to the process (kill). Windows has no signals: kind unsupported.
Status send_signal(std::uint64_t id, int signal);

// Windows, whose Ctrl-C goes to a console rather than to a process: from now on this process ignores
// Ctrl-C (`ignore`) or takes it (not `ignore`), and so do the children it starts afterwards
// (SetConsoleCtrlHandler with no handler). POSIX: kind unsupported.
Status ignore_console_interrupts(bool ignore);

// Windows: Ctrl-C, as if pressed, for every process attached to the console of this one
// (GenerateConsoleCtrlEvent); see LaunchSpec::own_console. POSIX: kind unsupported.
Status interrupt_console();

}  // namespace platform
