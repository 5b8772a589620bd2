/*
 * Describes the environment settings in a constant table and turns some of their raw values into
 * typed ones. The table serves lookup and display only: the readers below take neither names nor
 * defaults from it, so a changed setting may need an edit in both places. read_suite_settings
 * builds a SuiteSettings without publishing it; install_suite_settings puts one into the
 * mutex-guarded global, from which suite_settings hands out copies.
 */
#include "harness/core/settings.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "harness/core/parse_number.hpp"

namespace harness {
namespace {

// Shared by the table and by read_switch's refusal, so the described values and the error message
// cannot drift apart.
constexpr std::string_view kSwitch = "1 (on) or 0 (off)";

// Each row follows SettingInfo's field order: name, accepts, default_value, help, acts. The
// defaults are display text; "2097152" for TEST_MIN_STACK, for one, repeats kDefaultCaseStack (2 *
// 1024 * 1024) and has to be changed along with it.
constexpr SettingInfo kSettings[] = {
    {"TEST_THREADS", "a number above 0", "one per processor", "cases run at once (--test-threads wins)",
     "the entry, read afresh for each default thread count; a listing does not read it"},
    {"TEST_NOCAPTURE", "any value but 0 turns it on", "off", "as --nocapture", "the command line's parser"},
    {"TEST_LAUNCH_TIMEOUT", "seconds above 0, fractions allowed", "no limit",
     "time limit of every launch that sets none of its own", "the parser; handed to every launch"},
    {"TEST_RUN_DEADLINE", "seconds above 0, fractions allowed", "a little before TEST_TIMEOUT, else none",
     "time after which the run ends its running cases and stops", "the parser; handed to the run loop"},
    {"TEST_TIMEOUT", "seconds above 0", "none", "the runner's time limit of the whole run",
     "the parser, for TEST_RUN_DEADLINE's default"},
    {"UPDATE_SNAPSHOTS", kSwitch, "off", "snapshot checks write their files instead of comparing",
     "the parser; handed to the snapshot checks"},
    {"TEST_UNUSED_SNAPSHOTS", kSwitch, "off",
     "after a run of every case, the snapshot files no case read are listed", "the parser; used by the entry"},
    {"TEST_TRANSCRIPTS_DIR", "a path", "beside the suite's source", "the directory that holds a suite's transcript folders",
     "the transcript folders' registration, as the program starts"},
    {"TEST_KEEP_HOMES", kSwitch, "off", "the sandbox home of a failing case is kept and its path printed",
     "the parser; handed to the sandbox homes"},
    {"TEST_BACKTRACE", "any value but 0 turns it on", "off", "a backtrace with each failure",
     "the panic report, read once"},
    {"TEST_MIN_STACK", "a byte count; any other value means the default", "2097152",
     "stack size of the case threads (raised to what a case needs)", "the parser; handed to the run loop"},
    {"TEST_TIME_UNIT", "WARN_MS,CRITICAL_MS", "50,100", "time thresholds of unit cases",
     "the parser, with --report-time or --ensure-time"},
    {"TEST_TIME_INTEGRATION", "WARN_MS,CRITICAL_MS", "500,1000", "time thresholds of integration cases",
     "the parser, with --report-time or --ensure-time"},
    {"TEST_TIME_DOCTEST", "WARN_MS,CRITICAL_MS", "500,1000", "time thresholds of documentation cases",
     "the parser, with --report-time or --ensure-time"},
    {"TEST_SHUFFLE", "any value but 0 turns it on", "off", "shuffled order",
     "the parser, with -Z unstable-options"},
    {"TEST_SHUFFLE_SEED", "an unsigned 64-bit number", "none", "the seed of the shuffled order",
     "the parser, with -Z unstable-options"},
    {"UNSTABLE_OVERRIDE", "any value, even empty", "unset", "lets -Z be accepted", "the parser"},
    {"TEST_TOTAL_SHARDS", "a number above 0", "one shard", "how many shards the cases are spread over",
     "the entry, before a run"},
    {"TEST_SHARD_INDEX", "a number below TEST_TOTAL_SHARDS", "none", "this process's shard",
     "the entry, before a run"},
    {"TEST_SHARD_STATUS_FILE", "a path", "none", "touched when sharding is honoured", "the entry, before a run"},
    {"XML_OUTPUT_FILE", "a path", "none", "a JUnit document of the run", "the entry, for the reporters"},
    {"TEST_TARGET", "a label", "the program's file name", "the suite's name in the XML_OUTPUT_FILE document",
     "the entry, for the reporters"},
    {"TESTBRIDGE_TEST_ONLY", "a filter", "none", "the runner's filter when the command line names none",
     "the entry"},
    {"TEST_TMPDIR", "a path", "the system's temporary directory", "where sandbox homes are made",
     "the entry; handed to the sandbox homes"},
    {"TEST_PREMATURE_EXIT_FILE", "a path", "none", "made at the start, removed at the end", "the entry"},
    {"TEST_UNDECLARED_OUTPUTS_DIR", "a path", "none", "where kept homes move",
     "the entry; handed to the sandbox homes"},
};

std::mutex g_mutex;
SuiteSettings g_settings;

}  // namespace

std::span<const SettingInfo> setting_table() { return kSettings; }

// Matches the whole name, case included. The pointer refers to the static table, so it stays valid
// for the whole program.
const SettingInfo* find_setting(std::string_view name) {
  const auto* found = std::find_if(std::begin(kSettings), std::end(kSettings),
                                   [&](const SettingInfo& info) { return info.name == name; });
  return found == std::end(kSettings) ? nullptr : found;
}

// Unset and "0" both give the default SwitchRead, off with no error, so a caller must test error
// before trusting on. TEST_KEEP_HOMES set to "yes" gives "TEST_KEEP_HOMES is `yes`, should be 1
// (on) or 0 (off)".
SwitchRead read_switch(std::string_view name, const std::optional<std::string>& value) {
  if (!value || *value == "0") return {};
  if (*value == "1") return {true, {}};
  std::string message(name);
  message += " is `";
  message += *value;
  message += "`, should be ";
  message += kSwitch;
  return {false, std::move(message)};
}

// An unreadable value falls back silently, without a message as for a switch. kCaseStackFloor is
// not applied here, so a small count comes back as it was read.
std::size_t read_min_stack(const std::optional<std::string>& value) {
  if (!value) return kDefaultCaseStack;
  const auto read = read_usize(*value);
  return read.value ? *read.value : kDefaultCaseStack;
}

// A limit of 300 s has a tenth of 30 s, cut to 5, and gives 295 s; 30 s gives 27 s; 10 s has its
// tenth raised from 1 to 2 and gives 8 s.
std::chrono::nanoseconds deadline_before_runner_timeout(std::chrono::nanoseconds timeout) {
  constexpr std::chrono::nanoseconds kShortestMargin = std::chrono::seconds(2);
  constexpr std::chrono::nanoseconds kLongestMargin = std::chrono::seconds(5);
  // The half is applied after the clamp so that it overrides the 2 second minimum: a 3 s limit
  // gets a margin of 1.5 s, and a 1 s limit would otherwise give a negative deadline.
  const std::chrono::nanoseconds margin = std::min(std::clamp(timeout / 10, kShortestMargin, kLongestMargin), timeout / 2);
  return timeout - margin;
}

SuiteSettingsRead read_suite_settings(const EnvLookup& env, const EnvLookup& raw) {
  SuiteSettingsRead read;
  // std::pair deduces const char* for names of different lengths, so the elements share one type
  // and can form a list. The target is a pointer, so writing through the copied pair still reaches
  // read.settings.
  for (auto [name, target] : {std::pair{"UPDATE_SNAPSHOTS", &read.settings.update_snapshots},
                              std::pair{"TEST_KEEP_HOMES", &read.settings.keep_homes}}) {
    SwitchRead value = read_switch(name, env(name));
    // The first refusal ends the reading and returns default settings, dropping a switch already
    // read.
    if (!value.error.empty()) return {{}, std::move(value.error)};
    *target = value.on;
  }
  for (auto [name, target] : {std::pair{"TEST_TMPDIR", &read.settings.runner_temp_dir},
                              std::pair{"TEST_UNDECLARED_OUTPUTS_DIR", &read.settings.outputs_dir}}) {
    // An empty value leaves the target without a value, so consumers need not tell an empty path
    // from an unset one.
    if (auto value = raw(name); value && !value->empty()) *target = std::move(value);
  }
  return read;
}

// Replaces the whole set rather than merging, so a field the caller left at its default overwrites
// an installed value.
void install_suite_settings(SuiteSettings settings) {
  std::lock_guard lock(g_mutex);
  g_settings = std::move(settings);
}

// The copy is made while the lock is held, so a caller gets one consistent set, and a later
// install does not alter it.
SuiteSettings suite_settings() {
  std::lock_guard lock(g_mutex);
  return g_settings;
}

}  // namespace harness
