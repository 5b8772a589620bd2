#pragma once
// Shared by the end-to-end tests: the built programs that their CTest entries name, and running them.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/process.hpp"

namespace e2e {

// The path held by `variable`, which the test's CTest entry sets to a built program. When it is unset
// or empty the test was started outside CTest: the calling test fails with a message saying so, and
// "" comes back.
std::string built_program(const char* variable);

// Runs `spec` to completion. A program that cannot be launched fails the calling test with the
// launch error, and an empty output with exit code 255 comes back.
platform::ProcessOutput run_built(const platform::LaunchSpec& spec);

// Whether the process `id` has ended by `deadline`, looking every few milliseconds. A process killed
// with its tree ends once it is next scheduled, and one its killer did not start is not the killer's
// to reap: it can still show as running for some milliseconds after the killer itself has gone.
bool ended_by(std::uint64_t id, std::chrono::steady_clock::time_point deadline);

}  // namespace e2e
