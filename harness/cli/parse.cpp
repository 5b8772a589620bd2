/*
 * Settles what a command line asks for, from its recognised options and the environment settings:
 * a filled RunOptions record, the help text or the first rejection message. parse_args passes the
 * arguments after the program name to recognise, answers a help request at once and otherwise
 * drives a Checker through a fixed list of steps. The steps share one record and fill in their own
 * fields of it; a step that returns a message ends the walk. The gate step has to come first,
 * because later ones read the unstable_ flag that it sets. The unchecked flags and the case stack
 * follow the walk, and take moves the record out last.
 */
#include "harness/cli/parse.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "harness/cli/help.hpp"
#include "harness/core/parse_number.hpp"
#include "harness/cli/recognise.hpp"
#include "harness/cli/time_settings.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"

namespace harness {
namespace {

using Check = std::optional<std::string>;

std::string gate_error(std::string_view kind, std::string_view name) {
  std::string message = "the ";
  message += kind;
  message += " \"";
  message += name;
  message += "\" is only accepted with unstable features enabled through -Z unstable-options";
  return message;
}

// Walks the checks after recognition in their fixed order; the first failing one wins, so each
// step returns its message and parse_args stops there.
class Checker {
 public:
  Checker(const Recognised& found, const EnvLookup& env) : found_(found), env_(env) {}

  // Without -Z the gate stays closed, even when UNSTABLE_OVERRIDE is set. The variable is asked
  // for before the value is compared, so `-Z stable` without it gets the message about builds and
  // not the one about an unrecognised value.
  Check unstable_gate() {
    const std::string* value = found_.value(OptionId::unstable);
    if (!value) return std::nullopt;
    // Only whether the variable is set counts; its value, even empty, is never looked at.
    if (!env_("UNSTABLE_OVERRIDE")) {
      return "the option `Z` is only accepted by builds with unstable features enabled "
             "(set UNSTABLE_OVERRIDE)";
    }
    if (*value != "unstable-options") return "Unrecognized option to `Z`";
    unstable_ = true;
    return std::nullopt;
  }

  // A closed gated option is refused on presence alone; its value is never read.
  Check gated_flag(OptionId id) {
    if (found_.present(id) && !unstable_) return gate_error("flag", option_spec(id).long_name);
    return std::nullopt;
  }

  // Has no message of its own to return: a malformed threshold is a panic raised through
  // read_time_limits, before a later step can refuse the command line. With both flags given
  // `ensure` is true, so --ensure-time wins.
  Check time_limits() {
    bool ensure = found_.present(OptionId::ensure_time);
    if (unstable_ && (ensure || found_.present(OptionId::report_time))) {
      options_.time_limits = read_time_limits(ensure, env_);
    }
    return std::nullopt;
  }

  // The flag decides alone when present. TEST_SHUFFLE is read only with the gate open, and then
  // every value but exactly `0` switches shuffling on, the empty one included.
  Check shuffle() {
    if (auto error = gated_flag(OptionId::shuffle)) return error;
    if (found_.present(OptionId::shuffle)) {
      options_.shuffle = true;
    } else if (unstable_) {
      auto value = env_("TEST_SHUFFLE");
      options_.shuffle = value && *value != "0";
    }
    return std::nullopt;
  }

  Check shuffle_seed() {
    const std::string* value = found_.value(OptionId::shuffle_seed);
    // Refused before the value is parsed, so `--shuffle-seed abc` behind a closed gate reports the
    // gate and not the bad number.
    if (value && !unstable_) return gate_error("option", "shuffle-seed");
    if (!unstable_) return std::nullopt;
    if (value) {
      auto read = read_u64(*value);
      if (!read.value) {
        return "argument for --shuffle-seed must be a number (error: " +
               std::string(int_error_reason(read.error)) + ")";
      }
      options_.shuffle_seed = read.value;
    } else if (auto setting = env_("TEST_SHUFFLE_SEED")) {
      auto read = read_u64(*setting);
      // A bad number in the environment is a panic, while the same text given to the option is an
      // ordinary ParseError. With the option present the setting is not read at all.
      if (!read.value) fail("TEST_SHUFFLE_SEED is `" + *setting + "`, should be a number.");
      options_.shuffle_seed = read.value;
    }
    return std::nullopt;
  }

  Check ignored_mode() {
    bool include = found_.present(OptionId::include_ignored);
    bool only = found_.present(OptionId::ignored);
    if (include && only) return "the options --include-ignored and --ignored are mutually exclusive";
    options_.ignored_mode = include ? IgnoredMode::include : only ? IgnoredMode::only : IgnoredMode::skip;
    return std::nullopt;
  }

  // Either spelling settles it without reading TEST_NOCAPTURE; otherwise every set value but `0`
  // turns capture off, so `false` and the empty string do too.
  Check no_capture() {
    if (found_.present(OptionId::no_capture) || found_.present(OptionId::nocapture)) {
      options_.no_capture = true;
    } else {
      auto value = env_("TEST_NOCAPTURE");
      options_.no_capture = value && *value != "0";
    }
    return std::nullopt;
  }

  Check test_threads() {
    const std::string* value = found_.value(OptionId::test_threads);
    if (!value) return std::nullopt;
    auto read = read_usize(*value);
    if (!read.value) {
      return "argument for --test-threads must be a number > 0 (error: " +
             std::string(int_error_reason(read.error)) + ")";
    }
    // Zero parses as a number, also when written `+0`, so it needs a refusal of its own.
    if (*read.value == 0) return "argument for --test-threads must not be 0";
    options_.test_threads = read.value;
    return std::nullopt;
  }

  Check color() {
    const std::string* value = found_.value(OptionId::color);
    if (!value || *value == "auto") {
      options_.color = ColorMode::auto_;
    } else if (*value == "always") {
      options_.color = ColorMode::always;
    } else if (*value == "never") {
      options_.color = ColorMode::never;
    } else {
      return "argument for --color must be auto, always, or never (was " + *value + ")";
    }
    return std::nullopt;
  }

  Check format() {
    const std::string* value = found_.value(OptionId::format);
    if (!value) {
      // --quiet matters only when --format is absent: `-q --format pretty` stays pretty.
      options_.format = found_.present(OptionId::quiet) ? ReportFormat::terse : ReportFormat::pretty;
    } else if (*value == "pretty") {
      options_.format = ReportFormat::pretty;
    } else if (*value == "terse") {
      options_.format = ReportFormat::terse;
    } else if (*value == "json" || *value == "junit") {
      // Only these two formats need the gate, so a misspelt name gets the list of formats whether
      // the gate is open or not.
      if (!unstable_) return gate_error("format", *value);
      options_.format = *value == "json" ? ReportFormat::json : ReportFormat::junit;
    } else {
      return "argument for --format must be pretty, terse, json or junit (was " + *value + ")";
    }
    return std::nullopt;
  }

  // Only a run launches anything; a listing leaves the setting unread.
  Check launch_time_limit() {
    if (found_.present(OptionId::list)) return std::nullopt;
    auto setting = env_("TEST_LAUNCH_TIMEOUT");
    if (!setting) return std::nullopt;
    auto limit = read_seconds(*setting);
    if (!limit || limit->count() == 0) {
      return "TEST_LAUNCH_TIMEOUT is `" + *setting + "`, should be a number of seconds above 0 (such as 30 or 2.5)";
    }
    options_.launch_time_limit = limit;
    return std::nullopt;
  }

  // TEST_RUN_DEADLINE, else a little before the runner's own limit (TEST_TIMEOUT); a listing leaves both
  // unread.
  Check run_deadline() {
    if (found_.present(OptionId::list)) return std::nullopt;
    // The order is the precedence: the first name that is set settles the deadline, and a
    // malformed TEST_TIMEOUT goes unread when TEST_RUN_DEADLINE is set.
    for (std::string_view name : {"TEST_RUN_DEADLINE", "TEST_TIMEOUT"}) {
      auto setting = env_(std::string(name));
      if (!setting) continue;
      auto limit = read_seconds(*setting);
      if (!limit || limit->count() == 0) {
        return std::string(name) + " is `" + *setting + "`, should be a number of seconds above 0 (such as 30 or 2.5)";
      }
      if (name == "TEST_RUN_DEADLINE") {
        options_.run_deadline = RunOptions::Deadline{*limit, "TEST_RUN_DEADLINE"};
      } else {
        // A TEST_TIMEOUT of 30 gives a deadline of 27 seconds, so the run's own limit falls before
        // the runner's.
        options_.run_deadline =
            RunOptions::Deadline{deadline_before_runner_timeout(*limit), "a little before TEST_TIMEOUT"};
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  // The switches a run's cases act on, by the one rule of switches; a listing leaves them unread.
  Check switches() {
    if (found_.present(OptionId::list)) return std::nullopt;
    // Each name is paired with the field it sets. The first malformed switch ends the loop, so
    // UPDATE_SNAPSHOTS is reported ahead of the other two.
    for (auto [name, target] : {std::pair{"UPDATE_SNAPSHOTS", &options_.update_snapshots},
                                std::pair{"TEST_KEEP_HOMES", &options_.keep_homes},
                                std::pair{"TEST_UNUSED_SNAPSHOTS", &options_.list_unused_snapshots}}) {
      SwitchRead read = read_switch(name, env_(name));
      if (!read.error.empty()) return read.error;
      *target = read.on;
    }
    return std::nullopt;
  }

  // TEST_MIN_STACK: a byte count, else the default. A count too small for a case to run the harness's
  // own code is raised to that floor, and said once.
  void case_stack(std::string& warning) {
    if (found_.present(OptionId::list)) return;
    auto setting = env_("TEST_MIN_STACK");
    // Text such as `1M` is no byte count; it leaves the default stack in place without a warning.
    if (!setting || !read_usize(*setting).value) return;
    const std::size_t asked = read_min_stack(setting);
    options_.case_stack = std::max(asked, kCaseStackFloor);
    if (asked < kCaseStackFloor) {
      warning += "warning: TEST_MIN_STACK is `" + *setting + "`, below the " + std::to_string(kCaseStackFloor) +
                 " bytes a case needs; the cases run with " + std::to_string(kCaseStackFloor) + "\n";
    }
  }

  // The flags that need no check.
  void plain_flags() {
    options_.list = found_.present(OptionId::list);
    options_.filters = found_.positional;
    options_.exact = found_.present(OptionId::exact);
    options_.skip_filters = found_.values(OptionId::skip);
    bool bench = found_.present(OptionId::bench);
    options_.run_benchmarks = bench;
    // --bench alone leaves the test cases out; --bench with --test runs both, and neither flag
    // means test cases only.
    options_.run_test_cases = !bench || found_.present(OptionId::test);
    options_.force_run_in_process = found_.present(OptionId::force_run_in_process);
    options_.exclude_should_panic = found_.present(OptionId::exclude_should_panic);
    options_.fail_fast = found_.present(OptionId::fail_fast);
    options_.show_output = found_.present(OptionId::show_output);
    // `--logfile=` still sets a path, an empty one, which is enough to draw the deprecation
    // warning in parse_args.
    if (const std::string* path = found_.value(OptionId::logfile)) options_.log_path = *path;
  }

  // Leaves options_ moved from, so nothing may use the checker's record afterwards.
  RunOptions take() { return std::move(options_); }

 private:
  // Both are references, so the recognised options and the environment lookup must outlive the
  // checker.
  const Recognised& found_;
  const EnvLookup& env_;
  bool unstable_ = false;
  RunOptions options_;
};

}  // namespace

ParseResult parse_args(const std::vector<std::string>& args, const EnvLookup& env) {
  std::span<const std::string> rest(args);
  // subspan(1) needs at least one element, so an argument list without even a program name is left
  // empty.
  if (!rest.empty()) rest = rest.subspan(1);
  auto recognised = recognise(rest);
  // Recognition errors come before help: `--help --bogus` is refused.
  if (auto* error = std::get_if<ParseError>(&recognised)) return std::move(*error);
  const Recognised& found = std::get<Recognised>(recognised);

  // Help wins over every check below, so "--help --color=purple" still helps.
  if (found.present(OptionId::help)) {
    return ParseHelp{help_text(args.empty() ? std::nullopt : std::optional<std::string_view>(args.front()))};
  }

  Checker checker(found, env);
  // The order of these checks decides which message a command line with several faults gets, and
  // which environment settings are read before a later check refuses it.
  const std::function<Check()> steps[] = {
      [&] { return checker.unstable_gate(); },
      [&] { return checker.gated_flag(OptionId::force_run_in_process); },
      [&] { return checker.gated_flag(OptionId::exclude_should_panic); },
      [&] { return checker.gated_flag(OptionId::fail_fast); },
      [&] { return checker.gated_flag(OptionId::report_time); },
      [&] { return checker.gated_flag(OptionId::ensure_time); },
      [&] { return checker.time_limits(); },
      [&] { return checker.shuffle(); },
      [&] { return checker.shuffle_seed(); },
      [&] { return checker.ignored_mode(); },
      [&] { return checker.no_capture(); },
      [&] { return checker.test_threads(); },
      [&] { return checker.color(); },
      [&] { return checker.format(); },
      [&] { return checker.launch_time_limit(); },
      [&] { return checker.run_deadline(); },
      [&] { return checker.switches(); },
  };
  for (const auto& step : steps) {
    if (Check failure = step()) return ParseError{std::move(*failure)};
  }
  checker.plain_flags();

  std::string stack_warning;
  checker.case_stack(stack_warning);
  ParseOk ok{checker.take(), {}};
  if (ok.options.log_path) ok.warning = "warning: `--logfile` is deprecated";
  // The logfile text ends without a newline, while the stack warning brings its own, so one is put
  // between them only when both are present.
  if (!ok.warning.empty() && !stack_warning.empty()) ok.warning += '\n';
  ok.warning += stack_warning;
  return ok;
}

}  // namespace harness
