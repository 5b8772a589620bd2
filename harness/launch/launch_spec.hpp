#pragma once
// The platform's view of a prepared launch (internal to the harness and its tests): what
// LaunchCommand hands to platform::run_process.

#include "harness/launch/launch.hpp"
#include "platform/process.hpp"

namespace harness {

// The program, arguments, overrides, input, time limit (the command's own; the suite-wide default is
// applied by run()), working directory and environment sealing of `command`.
platform::LaunchSpec launch_spec(const LaunchCommand& command);

// The terminal the command runs on, when it runs on one.
std::optional<TerminalSize> terminal_of(const LaunchCommand& command);

}  // namespace harness
