/*
 * Pins down parse_args and the thread-count functions by comparing whole results: the RunOptions
 * record, the exact warning, the exact rejection message or the exact panic text. The main test
 * walks a table of argument lists and environments; small builders such as ok, error and panic say
 * what each row expects, and an ok row states only how its record differs from the defaults.
 * Environments are given as maps through map_env, which can also record the names looked up.
 * Further tests cover the program name in the help text, which settings are looked up, the run
 * deadline and the thread count.
 */
#include "harness/cli/parse.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "harness/cli/help.hpp"
#include "harness/cli/test_support.hpp"
#include "harness/cli/time_settings.hpp"
#include "platform/sysinfo.hpp"

namespace harness {

// Shows a record field by field when a row's record differs.
void PrintTo(const RunOptions& o, std::ostream* out) {
  // Quotes the items so that an empty string or one with blanks can be told apart in the failure
  // output.
  auto list = [](const std::vector<std::string>& items) {
    std::string text = "[";
    for (const auto& item : items) text += "\"" + item + "\" ";
    return text + "]";
  };
  *out << "{list=" << o.list << " filters=" << list(o.filters) << " exact=" << o.exact
       << " skip=" << list(o.skip_filters) << " ignored=" << static_cast<int>(o.ignored_mode)
       << " tests=" << o.run_test_cases << " benches=" << o.run_benchmarks
       << " in_process=" << o.force_run_in_process << " exclude_sp=" << o.exclude_should_panic
       << " fail_fast=" << o.fail_fast << " log=" << (o.log_path ? "\"" + *o.log_path + "\"" : "-")
       << " no_capture=" << o.no_capture << " show_output=" << o.show_output
       << " threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "-")
       << " color=" << static_cast<int>(o.color) << " format=" << static_cast<int>(o.format)
       << " shuffle=" << o.shuffle << " seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "-")
       << " time=" << (o.time_limits ? (o.time_limits->fail_on_critical ? "ensure" : "report") : "-") << "}";
}

namespace {

using fixtures::EnvMap;
using fixtures::map_env;
using fixtures::panic_message;

// What one row expects. The kind decides which fields count: `change` matters only for ok, and
// `text` is not read for help, whose text is taken from help_text instead.
struct Expect {
  enum class Kind { ok, help, error, panic };
  Kind kind = Kind::ok;
  std::string text;                         // error or panic message; the warning for ok
  std::function<void(RunOptions&)> change;  // ok: how the record differs from the defaults
};

// The empty text is compared as well, so such a row also asserts that no warning is given.
Expect ok(std::function<void(RunOptions&)> change = {}) { return {Expect::Kind::ok, "", std::move(change)}; }
// For rows that parse but warn; the warning is matched in full, newlines included, because it is
// written out as is.
Expect ok_warning(std::string warning, std::function<void(RunOptions&)> change) {
  return {Expect::Kind::ok, std::move(warning), std::move(change)};
}
Expect help() { return {Expect::Kind::help, "", {}}; }
Expect error(std::string message) { return {Expect::Kind::error, std::move(message), {}}; }
// For malformed environment settings that stop the harness instead of returning a ParseError.
Expect panic(std::string message) { return {Expect::Kind::panic, std::move(message), {}}; }

// Spells the message out again, since gate_error is local to parse.cpp; a change of wording there
// has to be made here too.
std::string gate(std::string_view kind, std::string_view name) {
  return "the " + std::string(kind) + " \"" + std::string(name) +
         "\" is only accepted with unstable features enabled through -Z unstable-options";
}

// One command line with its environment. A variable missing from `env` counts as unset, which
// several rows tell apart from set but empty.
struct Row {
  std::vector<std::string> args;  // after the program name
  EnvMap env;
  Expect expect;
};

// The value is empty because being set is all that counts. The variable alone opens nothing; a row
// also needs -Z, which z() adds.
const EnvMap kUnstable{{"UNSTABLE_OVERRIDE", ""}};
// Adds the gate variable to a row's own settings. It has the value `1` here and is empty in
// kUnstable, so the table opens the gate with both. emplace would keep a value the row had already
// given.
EnvMap unstable_with(EnvMap more) {
  more.emplace("UNSTABLE_OVERRIDE", "1");
  return more;
}
// Puts the option and its value in front of the row's arguments, as two separate items; z({}) is a
// command line that only opens the gate.
std::vector<std::string> z(std::vector<std::string> args) {
  args.insert(args.begin(), {"-Z", "unstable-options"});
  return args;
}

const std::string kZClosed =
    "the option `Z` is only accepted by builds with unstable features enabled (set UNSTABLE_OVERRIDE)";
const std::string kThreadsNumber = "argument for --test-threads must be a number > 0 (error: ";
const std::string kSeedNumber = "argument for --shuffle-seed must be a number (error: ";
// 18446744073709551615, the largest seed accepted. The table also tries the number one above it,
// which must be reported as too large.
constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();

// Rows are grouped by subject, and several hold two faults at once to fix which of them is
// reported. The objects used here, such as kUnstable and kZClosed, must stay above the table,
// because such objects of one file are initialised in the order they are defined. The lambdas run
// only when the test reaches their row.
const Row kRows[] = {
    // Defaults.
    {{}, {}, ok()},
    // Recognition: help comes after every argument was recognised, before any value is checked.
    {{"--help", "--bogus"}, {}, error("Unrecognized option: 'bogus'")},
    {{"--help", "--color=purple"}, {}, help()},
    {{"--help", "--include-ignored", "--ignored", "--shuffle"}, {}, help()},
    {{"--h"}, {}, help()},
    {{"-qh"}, {}, help()},
    {{"-h"}, {}, help()},
    {{"x", "--help"}, {}, help()},
    {{"-x"}, {}, error("Unrecognized option: 'x'")},
    {{"-qx"}, {}, error("Unrecognized option: 'x'")},
    {{"--x"}, {}, error("Unrecognized option: 'x'")},
    {{"-1"}, {}, error("Unrecognized option: '1'")},
    {{"-\xc3\xa9"}, {}, error("Unrecognized option: '\xc3\xa9'")},
    {{"--Exact"}, {}, error("Unrecognized option: 'Exact'")},
    {{"--exac"}, {}, error("Unrecognized option: 'exac'")},
    {{"--bogus=1"}, {}, error("Unrecognized option: 'bogus'")},
    {{"--=1"}, {}, error("Unrecognized option: ''")},
    {{"--help=yes"}, {}, error("Option 'help' does not take an argument")},
    {{"--exact=1"}, {}, error("Option 'exact' does not take an argument")},
    {{"--exact="}, {}, error("Option 'exact' does not take an argument")},
    {{"--h=1"}, {}, error("Option 'h' does not take an argument")},
    {{"--nocapture=0"}, {}, error("Option 'nocapture' does not take an argument")},
    // Rejected at once: a later fault is never reached, duplicates are checked only at the end.
    {{"--bogus", "--test-threads"}, {}, error("Unrecognized option: 'bogus'")},
    {{"--exact", "--exact", "--bogus"}, {}, error("Unrecognized option: 'bogus'")},
    {{"--exact", "--exact", "--test-threads"}, {}, error("Argument to option 'test-threads' missing")},
    {{"--test-threads"}, {}, error("Argument to option 'test-threads' missing")},
    {{"--Z"}, {}, error("Argument to option 'Z' missing")},
    {{"-qZ"}, {}, error("Argument to option 'Z' missing")},
    {{"--exact", "--exact"}, {}, error("Option 'exact' given more than once")},
    {{"-h", "--help"}, {}, error("Option 'help' given more than once")},
    {{"-q", "--q"}, {}, error("Option 'quiet' given more than once")},
    {{"-Zx", "-Zy"}, kUnstable, error("Option 'Z' given more than once")},
    {{"--nocapture", "--nocapture"}, {}, error("Option 'nocapture' given more than once")},
    // Duplicates are reported in table order, not command-line order.
    {{"--exact", "--exact", "--list", "--list"}, {}, error("Option 'list' given more than once")},
    {{"--color=never", "--color=never", "--test-threads=1", "--test-threads=1"},
     {},
     error("Option 'test-threads' given more than once")},
    // Values and positional arguments.
    {{"--color=always"}, {}, ok([](RunOptions& o) { o.color = ColorMode::always; })},
    {{"--color", "always"}, {}, ok([](RunOptions& o) { o.color = ColorMode::always; })},
    {{"--color", "never"}, {}, ok([](RunOptions& o) { o.color = ColorMode::never; })},
    {{"--color", "auto"}, {}, ok()},
    {{"--color="}, {}, error("argument for --color must be auto, always, or never (was )")},
    {{"--color", "Always"}, {}, error("argument for --color must be auto, always, or never (was Always)")},
    {{"--color= never"}, {}, error("argument for --color must be auto, always, or never (was  never)")},
    {{"--skip", "a", "--skip", "b", "x", "y"},
     {},
     ok([](RunOptions& o) {
       // Each --skip takes the one argument after it, so `a` and `b` go here while `x` and `y` are
       // left over as filters.
       o.skip_filters = {"a", "b"};
       o.filters = {"x", "y"};
     })},
    {{"--skip", "--exact"}, {}, ok([](RunOptions& o) { o.skip_filters = {"--exact"}; })},
    {{"--skip", "--"}, {}, ok([](RunOptions& o) { o.skip_filters = {"--"}; })},
    {{"--skip=", "--skip=a=b"}, {}, ok([](RunOptions& o) { o.skip_filters = {"", "a=b"}; })},
    {{"--", "--exact"}, {}, ok([](RunOptions& o) { o.filters = {"--exact"}; })},
    {{"a", "--", "--", "-q", "b"}, {}, ok([](RunOptions& o) { o.filters = {"a", "--", "-q", "b"}; })},
    {{"-", ""}, {}, ok([](RunOptions& o) { o.filters = {"-", ""}; })},
    {{"b", "--exact", "a"},
     {},
     ok([](RunOptions& o) {
       // An option between two filters neither ends them nor changes their order.
       o.filters = {"b", "a"};
       o.exact = true;
     })},
    {{"--list", "--show-output"},
     {},
     ok([](RunOptions& o) {
       o.list = true;
       o.show_output = true;
     })},
    {{"--bench"},
     {},
     ok([](RunOptions& o) {
       o.run_benchmarks = true;
       // The default record runs test cases, and --bench without --test switches them off.
       o.run_test_cases = false;
     })},
    {{"--bench", "--test"}, {}, ok([](RunOptions& o) { o.run_benchmarks = true; })},
    {{"--test"}, {}, ok()},
    // Test threads.
    {{"--test-threads", "4"}, {}, ok([](RunOptions& o) { o.test_threads = 4; })},
    {{"--test-threads=+2"}, {}, ok([](RunOptions& o) { o.test_threads = 2; })},
    {{"--test-threads", "0"}, {}, error("argument for --test-threads must not be 0")},
    {{"--test-threads", "+0"}, {}, error("argument for --test-threads must not be 0")},
    {{"--test-threads", "-1"}, {}, error(kThreadsNumber + "invalid digit found in string)")},
    {{"--test-threads", ""}, {}, error(kThreadsNumber + "cannot parse integer from empty string)")},
    {{"--test-threads", "99999999999999999999"}, {}, error(kThreadsNumber + "number too large to fit in target type)")},
    // Ignored tests.
    {{"--include-ignored"}, {}, ok([](RunOptions& o) { o.ignored_mode = IgnoredMode::include; })},
    {{"--ignored"}, {}, ok([](RunOptions& o) { o.ignored_mode = IgnoredMode::only; })},
    {{"--include-ignored", "--ignored"}, {}, error("the options --include-ignored and --ignored are mutually exclusive")},
    // Formats.
    {{"-q"}, {}, ok([](RunOptions& o) { o.format = ReportFormat::terse; })},
    {{"--quiet"}, {}, ok([](RunOptions& o) { o.format = ReportFormat::terse; })},
    {{"-q", "--format", "pretty"}, {}, ok()},
    {{"--format=terse"}, {}, ok([](RunOptions& o) { o.format = ReportFormat::terse; })},
    {{"--format", "xml"}, {}, error("argument for --format must be pretty, terse, json or junit (was xml)")},
    {{"--format", "JSON"}, {}, error("argument for --format must be pretty, terse, json or junit (was JSON)")},
    {{"--format", "json"}, {}, error(gate("format", "json"))},
    {{"--format=junit"}, {}, error(gate("format", "junit"))},
    {z({"--format", "json"}), kUnstable, ok([](RunOptions& o) { o.format = ReportFormat::json; })},
    {z({"-q", "--format=junit"}), kUnstable, ok([](RunOptions& o) { o.format = ReportFormat::junit; })},
    // The gate.
    {{"--force-run-in-process"}, {}, error(gate("flag", "force-run-in-process"))},
    {{"--exclude-should-panic"}, {}, error(gate("flag", "exclude-should-panic"))},
    {{"--fail-fast"}, {}, error(gate("flag", "fail-fast"))},
    {{"--report-time"}, {}, error(gate("flag", "report-time"))},
    {{"--ensure-time"}, {}, error(gate("flag", "ensure-time"))},
    {{"--shuffle"}, {}, error(gate("flag", "shuffle"))},
    {{"--shuffle-seed", "abc"}, {}, error(gate("option", "shuffle-seed"))},
    {{"--fail-fast", "--shuffle"}, {}, error(gate("flag", "fail-fast"))},
    {{"--shuffle", "--force-run-in-process"}, {}, error(gate("flag", "force-run-in-process"))},
    {{"-Z", "unstable-options", "--shuffle"}, {}, error(kZClosed)},
    {{"-Z", "stable"}, {}, error(kZClosed)},
    {{"-Z", "unstable-options", "--shuffle"}, kUnstable, ok([](RunOptions& o) { o.shuffle = true; })},
    {{"-Zunstable-options", "--shuffle"}, kUnstable, ok([](RunOptions& o) { o.shuffle = true; })},
    {{"--Z=unstable-options", "--shuffle"}, kUnstable, ok([](RunOptions& o) { o.shuffle = true; })},
    {{"-qZunstable-options"}, kUnstable, ok([](RunOptions& o) { o.format = ReportFormat::terse; })},
    {{"-Z", "stable"}, kUnstable, error("Unrecognized option to `Z`")},
    {{"-Zq"}, kUnstable, error("Unrecognized option to `Z`")},
    {{"-Z", ""}, kUnstable, error("Unrecognized option to `Z`")},
    {{"-Z", "stable", "--fail-fast"}, kUnstable, error("Unrecognized option to `Z`")},
    // Gated uses with the gate open; a variable without -Z opens nothing.
    {{"--fail-fast"}, kUnstable, error(gate("flag", "fail-fast"))},
    {z({"--force-run-in-process", "--exclude-should-panic", "--fail-fast"}),
     kUnstable,
     ok([](RunOptions& o) {
       o.force_run_in_process = true;
       o.exclude_should_panic = true;
       o.fail_fast = true;
     })},
    {z({"--shuffle-seed", "+7"}), kUnstable, ok([](RunOptions& o) { o.shuffle_seed = 7; })},
    {z({"--shuffle-seed=18446744073709551615"}), kUnstable, ok([](RunOptions& o) { o.shuffle_seed = kMax64; })},
    {z({"--shuffle-seed", "abc"}), kUnstable, error(kSeedNumber + "invalid digit found in string)")},
    {z({"--shuffle-seed", ""}), kUnstable, error(kSeedNumber + "cannot parse integer from empty string)")},
    {z({"--shuffle-seed", "18446744073709551616"}), kUnstable, error(kSeedNumber + "number too large to fit in target type)")},
    // Time limits.
    {z({"--report-time"}),
     kUnstable,
     ok([](RunOptions& o) { o.time_limits = read_time_limits(false, map_env({})); })},
    {z({"--ensure-time", "--report-time"}),
     kUnstable,
     ok([](RunOptions& o) { o.time_limits = read_time_limits(true, map_env({})); })},
    {z({"--ensure-time"}),
     unstable_with({{"TEST_TIME_UNIT", "500,2000"}}),
     ok([](RunOptions& o) {
       // Starts from the thresholds of an empty environment, so that only the pair set by
       // TEST_TIME_UNIT has to be written out.
       o.time_limits = read_time_limits(true, map_env({}));
       // `500,2000` is in milliseconds, warning first and critical second: 500 becomes 0 s and
       // 500,000,000 ns, and 2000 becomes 2 s and 0 ns.
       o.time_limits->unit = {Duration{0, 500'000'000}, Duration{2, 0}};
     })},
    {z({"--report-time"}),
     unstable_with({{"TEST_TIME_DOCTEST", "1"}}),
     panic("Duration variable TEST_TIME_DOCTEST expected to have 2 numbers separated by comma, but got 1")},
    {{"--report-time"}, {{"TEST_TIME_DOCTEST", "1"}}, error(gate("flag", "report-time"))},
    {{}, {{"TEST_TIME_DOCTEST", "1"}}, ok()},
    {z({}), unstable_with({{"TEST_TIME_DOCTEST", "1"}}), ok()},
    // The thresholds are read before the later checks refuse anything.
    {z({"--report-time", "--include-ignored", "--ignored"}),
     unstable_with({{"TEST_TIME_UNIT", "2,1"}}),
     panic("Test execution warn time should be less or equal to the critical time")},
    {z({"--report-time", "--shuffle-seed", "x"}),
     unstable_with({{"TEST_TIME_UNIT", "1"}}),
     panic("Duration variable TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 1")},
    {z({"--report-time"}),
     unstable_with({{"TEST_TIME_UNIT", "1"}, {"TEST_SHUFFLE_SEED", "x"}}),
     panic("Duration variable TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 1")},
    {z({"--include-ignored", "--ignored"}),
     unstable_with({{"TEST_SHUFFLE_SEED", "x"}}),
     panic("TEST_SHUFFLE_SEED is `x`, should be a number.")},
    {{"--ensure-time", "--report-time"}, {}, error(gate("flag", "report-time"))},
    // Environment settings.
    {{}, {{"TEST_NOCAPTURE", "0"}}, ok()},
    {{}, {{"TEST_NOCAPTURE", ""}}, ok([](RunOptions& o) { o.no_capture = true; })},
    {{}, {{"TEST_NOCAPTURE", "1"}}, ok([](RunOptions& o) { o.no_capture = true; })},
    {{}, {{"TEST_NOCAPTURE", "false"}}, ok([](RunOptions& o) { o.no_capture = true; })},
    {{"--no-capture"}, {{"TEST_NOCAPTURE", "0"}}, ok([](RunOptions& o) { o.no_capture = true; })},
    {{"--nocapture"}, {}, ok([](RunOptions& o) { o.no_capture = true; })},
    {{"--nocapture", "--no-capture"}, {}, ok([](RunOptions& o) { o.no_capture = true; })},
    {{}, {{"TEST_SHUFFLE", "1"}}, ok()},
    {z({}), unstable_with({{"TEST_SHUFFLE", "1"}}), ok([](RunOptions& o) { o.shuffle = true; })},
    {z({}), unstable_with({{"TEST_SHUFFLE", ""}}), ok([](RunOptions& o) { o.shuffle = true; })},
    {z({}), unstable_with({{"TEST_SHUFFLE", "0"}}), ok()},
    {{}, {{"TEST_SHUFFLE_SEED", "abc"}}, ok()},
    {z({}), unstable_with({{"TEST_SHUFFLE_SEED", "+42"}}), ok([](RunOptions& o) { o.shuffle_seed = 42; })},
    {z({}), unstable_with({{"TEST_SHUFFLE_SEED", "abc"}}), panic("TEST_SHUFFLE_SEED is `abc`, should be a number.")},
    {z({}), unstable_with({{"TEST_SHUFFLE_SEED", ""}}), panic("TEST_SHUFFLE_SEED is ``, should be a number.")},
    {z({"--shuffle-seed", "5"}), unstable_with({{"TEST_SHUFFLE_SEED", "abc"}}), ok([](RunOptions& o) { o.shuffle_seed = 5; })},
    {z({"--color=purple"}), unstable_with({{"TEST_SHUFFLE_SEED", "-1"}}), panic("TEST_SHUFFLE_SEED is `-1`, should be a number.")},
    {{}, {{"TEST_THREADS", "abc"}}, ok()},
    // Check order after recognition.
    {{"--include-ignored", "--ignored", "--shuffle-seed", "1"}, {}, error(gate("option", "shuffle-seed"))},
    {{"--test-threads=0", "--include-ignored", "--ignored"},
     {},
     error("the options --include-ignored and --ignored are mutually exclusive")},
    {{"--color=x", "--test-threads=0"}, {}, error("argument for --test-threads must not be 0")},
    {{"--format=x", "--color=y"}, {}, error("argument for --color must be auto, always, or never (was y)")},
    {{"--format=json", "--logfile", "out.txt"}, {}, error(gate("format", "json"))},
    // The logfile warning.
    {{"--logfile", "out.txt"},
     {},
     ok_warning("warning: `--logfile` is deprecated", [](RunOptions& o) { o.log_path = "out.txt"; })},
    {{"--logfile="}, {}, ok_warning("warning: `--logfile` is deprecated", [](RunOptions& o) { o.log_path = ""; })},
    {{"--logfile"}, {}, error("Argument to option 'logfile' missing")},
    // The switches: 1 on, 0 or unset off, anything else refused by name; a listing does not read them.
    {{}, {{"UPDATE_SNAPSHOTS", "1"}, {"TEST_KEEP_HOMES", "0"}}, ok([](RunOptions& o) { o.update_snapshots = true; })},
    {{}, {{"TEST_KEEP_HOMES", "1"}}, ok([](RunOptions& o) { o.keep_homes = true; })},
    {{}, {{"UPDATE_SNAPSHOTS", "false"}}, error("UPDATE_SNAPSHOTS is `false`, should be 1 (on) or 0 (off)")},
    {{}, {{"UPDATE_SNAPSHOTS", "no"}}, error("UPDATE_SNAPSHOTS is `no`, should be 1 (on) or 0 (off)")},
    {{}, {{"TEST_KEEP_HOMES", ""}}, error("TEST_KEEP_HOMES is ``, should be 1 (on) or 0 (off)")},
    {{}, {{"TEST_KEEP_HOMES", "yes"}}, error("TEST_KEEP_HOMES is `yes`, should be 1 (on) or 0 (off)")},
    {{"--list"}, {{"UPDATE_SNAPSHOTS", "yes"}, {"TEST_MIN_STACK", "1"}}, ok([](RunOptions& o) { o.list = true; })},
    // The stack of case threads: a byte count, raised to what a case needs with a warning; any other
    // value is the default.
    {{}, {{"TEST_MIN_STACK", "+8388608"}}, ok([](RunOptions& o) { o.case_stack = 8388608; })},
    {{}, {{"TEST_MIN_STACK", "1M"}}, ok()},
    {{}, {{"TEST_MIN_STACK", "16384"}},
     ok_warning("warning: TEST_MIN_STACK is `16384`, below the 65536 bytes a case needs; the cases run with 65536\n",
                [](RunOptions& o) { o.case_stack = 65536; })},
    {{"--logfile", "l"}, {{"TEST_MIN_STACK", "0"}},
     ok_warning("warning: `--logfile` is deprecated\nwarning: TEST_MIN_STACK is `0`, below the 65536 bytes a case "
                "needs; the cases run with 65536\n",
                [](RunOptions& o) {
                  // Both warnings are expected, with a single newline between them and one at the
                  // end.
                  o.log_path = "l";
                  // 0 is a valid byte count, so it is raised to the floor and warned about instead
                  // of falling back to the default as `1M` does.
                  o.case_stack = 65536;
                })},
};

// Labels a failing row. The quotes keep empty arguments and values visible, and the program name,
// which is the same for each row, is left out.
std::string describe(const Row& row) {
  std::string text = "args:";
  for (const auto& arg : row.args) text += " \"" + arg + "\"";
  text += " env:";
  for (const auto& [name, value] : row.env) text += " " + name + "=\"" + value + "\"";
  return text;
}

// Runs parse_args once for each row and compares the outcome in full. Panic rows are dealt with
// first, since they leave no result to look at.
TEST(ParseArgs, Table) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(describe(row));
    // parse_args skips the first argument, so each row needs a name in front of its own.
    std::vector<std::string> args{"pellimo"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    auto env = map_env(row.env);
    // Stays empty when parse_args panics, because the assignment in the lambda is then not
    // reached.
    std::optional<ParseResult> result;
    auto panicked = panic_message([&] { result = parse_args(args, env); });

    const Expect& expect = row.expect;
    if (expect.kind == Expect::Kind::panic) {
      EXPECT_EQ(panicked, expect.text);
      continue;
    }
    // Must be an ASSERT: after an unexpected panic `result` is empty and the code below would
    // dereference it. It ends the whole test, so the rows after the failing one are not tried.
    ASSERT_FALSE(panicked) << *panicked;
    switch (expect.kind) {
      case Expect::Kind::ok: {
        const auto* parsed = std::get_if<ParseOk>(&*result);
        ASSERT_NE(parsed, nullptr) << (std::holds_alternative<ParseError>(*result)
                                           ? std::get<ParseError>(*result).message
                                           : "help");
        // Begins with the defaults, so a row names only the fields its arguments or settings
        // change, and one without `change` expects the defaults themselves.
        RunOptions expected;
        if (expect.change) expect.change(expected);
        EXPECT_EQ(parsed->options, expected);
        // Checked for each ok row; `text` is empty unless the row came from ok_warning.
        EXPECT_EQ(parsed->warning, expect.text);
        break;
      }
      case Expect::Kind::help: {
        const auto* parsed = std::get_if<ParseHelp>(&*result);
        ASSERT_NE(parsed, nullptr);
        // The name must be the one put in front of the arguments above, since the help quotes it.
        EXPECT_EQ(parsed->text, help_text("pellimo"));
        break;
      }
      case Expect::Kind::error: {
        const auto* parsed = std::get_if<ParseError>(&*result);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->message, expect.text);
        break;
      }
      // Not reached, as panic rows left the loop body earlier; the case keeps the switch covering
      // each kind.
      case Expect::Kind::panic:
        break;
    }
  }
}

// The name is used whole, path and blank included, and is not cut down to its last part.
TEST(ParseArgs, HelpQuotesTheProgramNameAsReceived) {
  auto result = parse_args({"./build/pellimo x", "-h"}, map_env({}));
  ASSERT_TRUE(std::holds_alternative<ParseHelp>(result));
  // Fifty characters take in the 47 of the usage line, the two newlines after it and the first
  // letter of what follows.
  EXPECT_EQ(std::get<ParseHelp>(result).text.substr(0, 50), "Usage: ./build/pellimo x [OPTIONS] [FILTERS...]\n\nO");
  // Without even a program name there is nothing to read: all defaults.
  result = parse_args({}, map_env({}));
  // An empty list must not reach the step that drops the program name; it goes on to the checks as
  // a command line with no arguments.
  ASSERT_TRUE(std::holds_alternative<ParseOk>(result));
  EXPECT_EQ(std::get<ParseOk>(result).options, RunOptions{});
}

// Settings behind the gate or a flag are not even looked at without them, so a malformed one is
// harmless; the thread count is read by the run, never by the parser.
TEST(ParseArgs, ReadsOnlyTheSettingsItNeeds) {
  // Collects the name of each setting parse_args asks for, set or not; the map is empty, so every
  // lookup finds nothing.
  std::set<std::string> looked_up;
  auto env = map_env({}, &looked_up);
  (void)parse_args({"pellimo", "--list", "--test-threads=2", "--format=terse", "x"}, env);
  // --list skips the launch limit, the deadline, the switches and the case stack, and the closed
  // gate skips the shuffle settings. TEST_NOCAPTURE is left because no flag has decided it.
  EXPECT_EQ(looked_up, (std::set<std::string>{"TEST_NOCAPTURE"}));

  looked_up.clear();
  (void)parse_args({"pellimo", "--no-capture"}, env);
  // --no-capture makes TEST_NOCAPTURE unneeded, while a run reads the settings that a listing
  // leaves alone. TEST_TIMEOUT appears because TEST_RUN_DEADLINE is not set; when it is, the loop
  // in run_deadline stops before the second name.
  EXPECT_EQ(looked_up,
            (std::set<std::string>{"TEST_LAUNCH_TIMEOUT", "TEST_RUN_DEADLINE", "TEST_TIMEOUT", "UPDATE_SNAPSHOTS",
                                   "TEST_KEEP_HOMES", "TEST_UNUSED_SNAPSHOTS", "TEST_MIN_STACK"}));

  looked_up.clear();
  (void)parse_args({"pellimo", "-Z", "unstable-options", "--shuffle", "--shuffle-seed=1", "--nocapture"}, env);
  EXPECT_EQ(looked_up, (std::set<std::string>{"UNSTABLE_OVERRIDE"}));
}

// The run's deadline: TEST_RUN_DEADLINE as given, else a tenth of the runner's TEST_TIMEOUT (at least 2
// and at most 5 seconds, no more than half of it) before it; a value that is no number of seconds above 0 stops the program by name.
TEST(ParseArgs, TheRunDeadlineComesFromItsSettingElseALittleBeforeTheRunnersTimeout) {
  using std::chrono::milliseconds;
  struct Row {
    std::optional<std::string> deadline;
    std::optional<std::string> runner_timeout;
    std::optional<milliseconds> after;  // nothing: no deadline
    // The expected `setting` label for a row with a deadline, the whole error message for a
    // malformed value, and empty when neither variable is set.
    std::string setting_or_error;
  };
  // The margin traced for TEST_TIMEOUT: of 3 s a tenth is 0.3, raised to 2 and then cut to half of
  // 3, so 1.5 s remain; of 30 s a tenth is 3, leaving 27; of 300 s a tenth is 30, cut to 5,
  // leaving 295. The row with both variables shows that TEST_RUN_DEADLINE wins.
  const Row rows[] = {
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {"2.5", std::nullopt, milliseconds(2500), "TEST_RUN_DEADLINE"},
      {"2.5", "300", milliseconds(2500), "TEST_RUN_DEADLINE"},
      {std::nullopt, "1", milliseconds(500), "a little before TEST_TIMEOUT"},
      {std::nullopt, "3", milliseconds(1500), "a little before TEST_TIMEOUT"},
      {std::nullopt, "5", milliseconds(3000), "a little before TEST_TIMEOUT"},
      {std::nullopt, "30", milliseconds(27000), "a little before TEST_TIMEOUT"},
      {std::nullopt, "300", milliseconds(295000), "a little before TEST_TIMEOUT"},
      {"0", std::nullopt, std::nullopt,
       "TEST_RUN_DEADLINE is `0`, should be a number of seconds above 0 (such as 30 or 2.5)"},
      {"soon", std::nullopt, std::nullopt,
       "TEST_RUN_DEADLINE is `soon`, should be a number of seconds above 0 (such as 30 or 2.5)"},
      {std::nullopt, "", std::nullopt, "TEST_TIMEOUT is ``, should be a number of seconds above 0 (such as 30 or 2.5)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.deadline.value_or("<unset>") + " / " + row.runner_timeout.value_or("<unset>"));
    fixtures::EnvMap vars;
    // Only given values are entered, so an unset variable stays distinct from an empty one, which
    // is refused.
    if (row.deadline) vars["TEST_RUN_DEADLINE"] = *row.deadline;
    if (row.runner_timeout) vars["TEST_TIMEOUT"] = *row.runner_timeout;
    const ParseResult result = parse_args({"pellimo"}, map_env(vars));
    // An error is matched by its text alone; a row that expected a deadline fails here, because
    // its text is the label and not a message.
    if (const auto* error = std::get_if<ParseError>(&result)) {
      EXPECT_EQ(error->message, row.setting_or_error);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ParseOk>(result));
    const auto& deadline = std::get<ParseOk>(result).options.run_deadline;
    // Both sides must agree on whether there is a deadline before either is dereferenced below.
    ASSERT_EQ(deadline.has_value(), row.after.has_value());
    if (!deadline) continue;
    EXPECT_EQ(deadline->after, *row.after);
    // The label tells which variable the limit came from; for TEST_TIMEOUT it also says that the
    // deadline lies before that limit.
    EXPECT_EQ(deadline->setting, row.setting_or_error);
  }
}

// default_thread_count and configured_thread_count must agree whenever TEST_THREADS is set, in
// value and in panic message, and differ only when it is unset.
TEST(DefaultThreadCount, FromTheSettingOrTheProcessors) {
  struct Row {
    std::optional<std::string> setting;
    std::optional<std::size_t> count;  // nothing when the setting must stop the program
  };
  // A leading plus is accepted, while a blank, a minus, the empty string and zero are refused.
  // Twenty nines are more than 64 bits can hold, so that row covers overflow.
  const Row rows[] = {
      {"+3", 3}, {"1", 1}, {"64", 64}, {"0", std::nullopt}, {"+0", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt}, {"-2", std::nullopt}, {" 2", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(*row.setting);
    auto env = map_env({{"TEST_THREADS", *row.setting}});
    // Starts at 0, which no row expects, so a call that fails to assign it cannot pass.
    std::size_t count = 0;
    auto panicked = panic_message([&] { count = default_thread_count(env); });
    if (row.count) {
      EXPECT_FALSE(panicked);
      EXPECT_EQ(count, *row.count);
      EXPECT_EQ(configured_thread_count(env), row.count);
    } else {
      // The second function has to stop with the very same message; the next line then checks that
      // message itself.
      EXPECT_EQ(panic_message([&] { (void)configured_thread_count(env); }), panicked);
      EXPECT_EQ(panicked, "TEST_THREADS is `" + *row.setting + "`, should be a positive integer.");
    }
  }
  std::size_t processors = platform::available_parallelism();
  // A processor count of 0 falls back to one thread, so the result is at least 1.
  EXPECT_EQ(default_thread_count(map_env({})), processors == 0 ? 1 : processors);
  // Nothing, and not the processor count, so the caller can tell that no setting was given.
  EXPECT_EQ(configured_thread_count(map_env({})), std::nullopt);
}

}  // namespace
}  // namespace harness
