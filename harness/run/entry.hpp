#pragma once
// The harness entry that a test program's main calls with its registry.

#include <span>

#include "harness/core/descriptor.hpp"

namespace harness {

// Reads the process's own arguments and environment, then helps, lists or runs. Returns the exit
// status for main to return: 0, or 101 for a failed run, a rejected command line, an I/O error or a
// panic of the harness. Refuses (with a failure message, status 101) a registry holding bodies that
// are not plain functions. Before it returns, it shuts the process down (platform/shutdown.hpp): the
// children that cases started and that still run are ended and what the cases registered for removal
// is removed, so it is called once per process. When an early stop abandoned cases, whose threads may
// still run, it ends the process itself with that status (platform::exit_leaving_threads) rather than
// return. During a run, SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows) stop the run,
// shut the process down and end it by that request.
int test_main_static(std::span<const TestDescriptor> registry);

// As test_main_static, but bodies of every kind run, plain functions or not (the cases of a table of
// cases are closures over their rows). The entry of registered cases goes through here.
int test_main(std::span<const TestDescriptor> registry);

}  // namespace harness
