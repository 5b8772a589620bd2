#pragma once
// Raw writes to the process's standard output and error, and whether they are terminals.

#include <string_view>

#include "platform/error.hpp"

namespace platform {

enum class StdStream { out, err };

// Writes all bytes to the stream's OS handle, bypassing any C or C++ buffering.
Status write_std(StdStream stream, std::string_view bytes);

// Whether the stream is a terminal (isatty; console or msys/cygwin pty pipe on Windows).
bool is_terminal(StdStream stream);

// Gives each closed standard stream (input, output, error) a placeholder that reads as empty and refuses
// writes, so that a file the program opens later cannot take its place and receive what was meant for
// the stream. Call before opening anything. Idempotent.
void guard_closed_std_streams();

// Makes a write to a pipe whose reader has gone fail with an error instead of ending the process
// (SIGPIPE ignored on POSIX). Idempotent.
void ignore_broken_pipe_signal();

}  // namespace platform
