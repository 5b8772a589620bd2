#pragma once
// Preparing a launch of the CLI under test: seeding the sandbox home, locating the CLI, the overrides.

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/core/built_program.hpp"
#include "harness/launch/launch.hpp"
#include "harness/launch/sandbox.hpp"
#include "platform/error.hpp"

namespace suite {

// The suite works with the harness's launch and sandbox helpers under their own names.
using harness::ExitStatus;
using harness::LaunchCommand;
using harness::LaunchOutput;
using harness::SandboxHome;
using harness::create_sandbox_home;

// "ExitStatus(ExitStatus(N))" with N in unsigned decimal: how the suite's messages show a status. A
// child killed by a signal has no exit code; it renders as "ExitStatus(ExitStatus(signal N: NAME))"
// (just "signal N" for an unnamed signal) so that a message never passes a crash off as an exit code.
std::string render_status(const ExitStatus& status);

// True when `token` occurs in `text` as a run of identical bytes; case-sensitive, no normalisation.
// An empty token always occurs.
bool contains(std::string_view text, std::string_view token);

// Environment snapshot: (name, value) pairs.
using EnvList = std::vector<std::pair<std::string, std::string>>;

// The variable naming the built CLI.
inline constexpr std::string_view kBuiltBinTav = "BUILT_BIN_tav";
// The exact contents of .claude/LIVE_AGENT_IDS.json (25 bytes, no line end).
inline constexpr std::string_view kLiveAgentIds = R"({"ids":[],"last_used":""})";

// Absolute path of the CLI executable as built, fixed when this program was built.
std::string_view tav_build_path();

// The path text P of the settings file: every backslash becomes '/', then '"' and control characters
// (and DEL) are escaped for JSON (an ordinary path comes out byte for byte with only the slash rule applied).
std::string settings_path_text(std::string_view build_path);

// {"env":{"TAV":"P","LIVE":"P live"},"hooks":{}} with P = settings_path_text(build_path).
std::string settings_text(std::string_view build_path);

// Writes .claude, .claude/settings.json, .claude/LIVE_AGENT_IDS.json and spt into `home`, in that
// order (existing directories are accepted); the first error ends it. A missing `home` is an error
// (kind not_found), never created.
platform::Status seed_home(const std::string& home, std::string_view build_path);

// The build target triple, fixed at compile time (e.g. "x86_64-unknown-linux-gnu").
std::string_view target_triple();

// "BUILD_TARGET_" + the triple upper-cased with '-' as '_' + "_RUNNER".
std::string runner_variable_name(std::string_view triple = target_triple());

// The value of `name` in `env` (names compared as the platform does), or nothing.
std::optional<std::string> env_value(const EnvList& env, std::string_view name);

// `value` split at every single space (so two spaces in a row give an empty word).
std::vector<std::string> split_runner(std::string_view value);

// Where the CLI is, or why it could not be found.
using CliLookup = harness::ProgramLookup;

// Looks for the CLI as the harness looks for any built program (harness::locate_built_program):
// BUILT_BIN_tav in `env`; else `tav` beside the program's own path, which `own_path` gives (nothing
// when unknown) and is asked for only then (the parent of a "deps" directory instead of the directory
// itself), when `exists` says anything is there; else a failure saying BUILT_BIN_tav is unset, with a
// help line.
CliLookup locate_cli(const EnvList& env, const std::function<std::optional<std::string>()>& own_path,
                     const std::function<bool(const std::string&)>& exists);

// A launch of `cli_path` (through the runner's words when `runner` holds a value), with HOME and
// USERPROFILE set to `home` and SPT_HOME to its spt directory. A bare file name is launched as
// "./name", so that the file found in the current directory runs rather than one found on PATH.
LaunchCommand make_tav_launch(const std::string& cli_path, const std::optional<std::string>& runner,
                              const std::string& home);

// Seeds `home`, locates the CLI and returns the prepared launch. Every failure is raised at `where`:
// an operation failure for a seeding error or a CLI path that is not an existing regular file, the
// lookup failure's own message when no path was found.
LaunchCommand tav_command(const std::string& home, std::source_location where = std::source_location::current());

// Runs `command` and releases it; a launch error raises "spawn tav: " and the error at `where`.
LaunchOutput run_tav(LaunchCommand command, std::source_location where = std::source_location::current());

}  // namespace suite
