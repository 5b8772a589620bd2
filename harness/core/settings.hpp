#pragma once
// The environment settings of the harness: one table of every setting it reads, the rule every on/off
// switch follows, and the settings a case's launches and homes act on, which the entry reads once
// (beside the command line) and hands down read-only before any case starts.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "harness/core/env_lookup.hpp"

namespace harness {

// One setting: its variable, the values it accepts, what unset means, one line of help, and where
// in the harness it acts.
struct SettingInfo {
  std::string_view name;
  std::string_view accepts;
  std::string_view default_value;
  std::string_view help;
  std::string_view acts;
};

// Every environment setting of the harness, in the order the reference lists them. The terminal's
// own variables (TERM, TERMINFO, TERMINFO_DIRS, MSYSCON, USERPROFILE) belong to the system, not to
// the harness, and are not among them.
std::span<const SettingInfo> setting_table();

// The entry of `name`, or null.
const SettingInfo* find_setting(std::string_view name);

// A switch's value or the message that refuses it.
struct SwitchRead {
  bool on = false;
  std::string error;  // empty when the value was read
};

// The rule of every switch: "1" is on, "0" or unset is off; anything else (empty, "false", "yes") is
// refused by a message naming the setting, the value and what it accepts.
SwitchRead read_switch(std::string_view name, const std::optional<std::string>& value);

// The stack size of case threads when TEST_MIN_STACK holds no byte count.
inline constexpr std::size_t kDefaultCaseStack = 2 * 1024 * 1024;

// The stack size TEST_MIN_STACK asks for: a decimal byte count with an optional leading "+", else (unset
// or any other value) the default.
std::size_t read_min_stack(const std::optional<std::string>& value);

// The smallest stack a case thread gets: what the harness's own code needs around a case's body (the
// capture, the panic report with a backtrace, a launch, a sandbox home with a deep tree to remove),
// with room for a debugging or sanitizing build's larger frames. A smaller TEST_MIN_STACK is raised
// to it.
inline constexpr std::size_t kCaseStackFloor = 64 * 1024;

// The run's deadline when the test runner's own time limit (Bazel's TEST_TIMEOUT, CTest's TIMEOUT through
// harness_discover_tests) is `timeout`: a tenth of it before, but at least 2 seconds (the runner's clock
// starts before the program does: Bazel's sandbox and wrapper script take over a second on a loaded
// machine) and at most 5, and never more than half of it. The runner ends the process at its limit (SIGTERM, or a kill), so the harness stops first,
// with time to end the cases' process trees, remove their homes and write the XML document naming the
// cases it ended; 5 seconds is what CTest grants after its own SIGTERM, and a long limit loses no more.
std::chrono::nanoseconds deadline_before_runner_timeout(std::chrono::nanoseconds timeout);

// What the launches and homes of every case act on; the defaults are those of an empty environment.
struct SuiteSettings {
  // TEST_LAUNCH_TIMEOUT: the time limit of a launch that sets none of its own; never 0.
  std::optional<std::chrono::nanoseconds> launch_time_limit;
  bool update_snapshots = false;  // UPDATE_SNAPSHOTS
  bool keep_homes = false;        // TEST_KEEP_HOMES
  // TEST_TMPDIR and TEST_UNDECLARED_OUTPUTS_DIR as stored (paths, not necessarily UTF-8); an empty
  // value counts as unset.
  std::optional<std::string> runner_temp_dir;
  std::optional<std::string> outputs_dir;
};

// The settings of the cases as a program that runs them without the entry (a runner of one case) reads
// them: the switches from `env`, the paths as stored from `raw`; no time limit. Empty `error` when every
// value was read.
struct SuiteSettingsRead {
  SuiteSettings settings;
  std::string error;
};
SuiteSettingsRead read_suite_settings(const EnvLookup& env, const EnvLookup& raw);

// Installs the settings the entry read; called before any case starts, so the cases only read them.
// A program without the entry (a unit test of the launch helpers) may install its own.
void install_suite_settings(SuiteSettings settings);

// The installed settings, or the defaults when none were installed.
SuiteSettings suite_settings();

}  // namespace harness
