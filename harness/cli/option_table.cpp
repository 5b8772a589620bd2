/*
 * Holds the command-line options as one constant table, which serves both the help text and the
 * lookup of options by name. find_long and find_short turn a typed name into an OptionId, and
 * option_spec turns that id back into its row by using it as an index. This works only while the
 * rows stand in the order of the enum, which a compile-time check enforces. The table is never
 * changed at run time, so references to it stay valid for the whole program.
 */
#include "harness/cli/option_table.hpp"

namespace harness {
namespace {

using enum OptionArity;

// Each row gives the id, short name, long name, arity, hint, help and hidden flag; `'\0'` and `""`
// stand for a name or hint the option does not have. The row order is also the order of the help
// text, so moving a row means moving its enumerator too. In the help strings, `\n` forces a new
// row, while the runs of spaces after it only keep the source readable: wrap_help drops blanks at
// the start of a line and puts one space between words. Empty lines vanish in the same way.
constexpr std::array<OptionSpec, kOptionCount> kTable{{
    {OptionId::include_ignored, '\0', "include-ignored", flag, "", "Run ignored and not ignored tests",
     false},
    {OptionId::ignored, '\0', "ignored", flag, "", "Run only ignored tests", false},
    {OptionId::force_run_in_process, '\0', "force-run-in-process", flag, "",
     "Forces tests to run in-process when exceptions are disabled (-fno-exceptions)", false},
    {OptionId::exclude_should_panic, '\0', "exclude-should-panic", flag, "",
     "Excludes tests marked as should_panic", false},
    {OptionId::test, '\0', "test", flag, "", "Run tests and not benchmarks", false},
    {OptionId::bench, '\0', "bench", flag, "", "Run benchmarks instead of tests", false},
    {OptionId::list, '\0', "list", flag, "", "List all tests and benchmarks", false},
    {OptionId::fail_fast, '\0', "fail-fast", flag, "", "Don't start new tests after the first failure",
     false},
    {OptionId::help, 'h', "help", flag, "", "Display this message", false},
    {OptionId::logfile, '\0', "logfile", value, "PATH", "Write logs to the specified file (deprecated)",
     false},
    {OptionId::no_capture, '\0', "no-capture", flag, "",
     "don't capture stdout/stderr of each task, allow printing directly", false},
    {OptionId::test_threads, '\0', "test-threads", value, "n_threads",
     "Number of threads used for running tests in parallel", false},
    {OptionId::skip, '\0', "skip", repeatable, "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)", false},
    {OptionId::quiet, 'q', "quiet", flag, "",
     "Display one character per test instead of one line. Alias to --format=terse", false},
    {OptionId::exact, '\0', "exact", flag, "", "Exactly match filters rather than by substring", false},
    {OptionId::color, '\0', "color", value, "auto|always|never",
     "Configure coloring of output:\n"
     "            auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "            always = always colorize output;\n"
     "            never  = never colorize output;",
     false},
    {OptionId::format, '\0', "format", value, "pretty|terse|json|junit",
     "Configure formatting of output:\n"
     "            pretty = Print verbose output;\n"
     "            terse  = Display one character per test;\n"
     "            json   = Output a json document;\n"
     "            junit  = Output a JUnit document",
     false},
    {OptionId::show_output, '\0', "show-output", flag, "", "Show captured stdout of successful tests",
     false},
    {OptionId::unstable, 'Z', "", value, "unstable-options",
     "Enable flags reserved for unstable features:\n"
     "            unstable-options = Allow use of experimental features",
     false},
    {OptionId::report_time, '\0', "report-time", flag, "",
     "Show execution time of each test.\n"
     "\n"
     "            Threshold values for colorized output can be configured via\n"
     "            `TEST_TIME_UNIT`, `TEST_TIME_INTEGRATION` and\n"
     "            `TEST_TIME_DOCTEST` environment variables.\n"
     "\n"
     "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "            Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
     "            is 0.5 seconds, and the critical time is 2 seconds.\n"
     "\n"
     "            Not available for --format=terse",
     false},
    {OptionId::ensure_time, '\0', "ensure-time", flag, "",
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "            Threshold values for this option can be configured via\n"
     "            `TEST_TIME_UNIT`, `TEST_TIME_INTEGRATION` and\n"
     "            `TEST_TIME_DOCTEST` environment variables.\n"
     "\n"
     "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "            `CRITICAL_TIME` here means the limit that should not be exceeded by test.",
     false},
    {OptionId::shuffle, '\0', "shuffle", flag, "", "Run tests in random order", false},
    {OptionId::shuffle_seed, '\0', "shuffle-seed", value, "SEED",
     "Run tests in random order; seed the random number generator with SEED", false},
    {OptionId::nocapture, '\0', "nocapture", flag, "", "", true},
}};

// Runs at compile time. It also catches a row left out: std::array fills the missing places at the
// end with zeroed rows, whose id 0 does not match their index.
constexpr bool ids_follow_table_order() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
// Without this, a misplaced row would still compile, and option_spec would return the arity and
// help of another option.
static_assert(ids_follow_table_order(), "option table rows must be in OptionId order");

}  // namespace

// Returns the table itself, hidden rows included; a caller that shows it must filter them, as
// help_text does.
const std::array<OptionSpec, kOptionCount>& option_table() { return kTable; }

// A plain index without a range check, so `id` must be one of the enumerators, as the ids from
// find_long and find_short are.
const OptionSpec& option_spec(OptionId id) { return kTable[static_cast<std::size_t>(id)]; }

std::optional<OptionId> find_long(std::string_view name) {
  // The `-Z` row has an empty long name, so without this an empty name would be found as
  // `unstable`.
  if (name.empty()) return std::nullopt;
  for (const auto& spec : kTable) {
    // The whole name must match, in the same case: `color` is found, `col` is not. Hidden rows
    // take part, so `nocapture` is found although the help does not list it.
    if (spec.long_name == name) return spec.id;
  }
  return std::nullopt;
}

std::optional<OptionId> find_short(char name) {
  // Most rows hold `'\0'` as their short name, so without this a NUL character would match the
  // first of them, `include_ignored`.
  if (name == '\0') return std::nullopt;
  for (const auto& spec : kTable) {
    // Case counts: `Z` finds `unstable`, while `z` finds nothing.
    if (spec.short_name == name) return spec.id;
  }
  return std::nullopt;
}

}  // namespace harness
