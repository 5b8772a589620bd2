#pragma once
// Finding a program the build made for the tests (the CLI under test) by its name: the build system's
// variable BUILT_BIN_<name>, else the program beside the running test program, else a failure that says
// which variable is unset and which programs the build does announce.

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {

// The prefix of the variables through which a build names its built programs (BUILT_BIN_<name>);
// harness_add_suite's PROGRAMS sets them.
inline constexpr std::string_view kBuiltProgramPrefix = "BUILT_BIN_";

// Where a built program is, or why it could not be found.
struct ProgramLookup {
  std::optional<std::string> path;  // from the variable (even when empty) or beside the test program
  std::string failure;              // when `path` is absent: the message a case fails with
};

// Looks for the program `name`: BUILT_BIN_<name> in `env` (names compared as the platform compares
// variable names); else `name` (with ".exe" on Windows) in the directory of the test program, whose
// path `own_path` gives (nothing when unknown; asked for only then), or in the one above it when that
// directory is named "deps", when `exists` says a file is there; else a failure naming the unset
// variable, with a help line listing the programs the build announces.
ProgramLookup locate_built_program(std::string_view name, const std::vector<std::pair<std::string, std::string>>& env,
                                   const std::function<std::optional<std::string>()>& own_path,
                                   const std::function<bool(const std::string&)>& exists);

// The path of the built program `name`, looked up in the process's environment and beside the running
// program; a case that cannot find it fails at `where` with the lookup's message.
std::string built_program(std::string_view name, std::source_location where = std::source_location::current());

}  // namespace harness
