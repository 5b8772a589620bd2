#pragma once
// Best-effort backtrace of the calling thread.

#include <string>

namespace platform {

// One frame per line, innermost first; may be empty when the platform offers nothing.
std::string capture_backtrace();

}  // namespace platform
