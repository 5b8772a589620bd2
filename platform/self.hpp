#pragma once
// The running program: its own path and its command-line arguments.

#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform {

// Absolute path of the running executable (/proc/self/exe; GetModuleFileNameW).
Result<std::string> current_exe();

// The process's arguments, program name first, as the program was started with them (UTF-8 on
// Windows). Taken from the C runtime at start-up (glibc) or read from the OS (/proc/self/cmdline;
// GetCommandLineW), not from main, so that a library entry can get them itself.
std::vector<std::string> process_args();

}  // namespace platform
