#pragma once
// The running program: its own path and its command-line arguments.

#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform {

// Absolute path of the running executable (/proc/self/exe; GetModuleFileNameW).
Result<std::string> current_exe();

// The process's arguments, program name first, as the OS holds them (UTF-8 on Windows). Read from the
// OS, not from main, so that a library entry can get them itself.
std::vector<std::string> process_args();

}  // namespace platform
