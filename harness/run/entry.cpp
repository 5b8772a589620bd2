#include "harness/run/entry.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "harness/cli/parse.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/env_lookup.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/payload.hpp"
#include "harness/core/safeguard.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/snapshot_use.hpp"
#include "harness/core/stdio_capture.hpp"
#include "harness/report/factory.hpp"
#include "harness/report/format_number.hpp"
#include "harness/run/outcome_rules.hpp"
#include "harness/run/shard.hpp"
#include "harness/run/run_loop.hpp"
#include "harness/run/selection.hpp"
#include "harness/term/terminal.hpp"
#include "harness/text/quote.hpp"
#include "platform/fs.hpp"
#include "platform/self.hpp"
#include "platform/shutdown.hpp"
#include "platform/stdio.hpp"
#include "platform/thread.hpp"

namespace harness {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 101;

void write_err(std::string_view text) { (void)write_console(platform::StdStream::err, text); }

// Writes "error: <what>: <debug form of error>" and gives the failure status.
int report_io_error(std::string_view what, const platform::Error& error) {
  write_err("error: " + std::string(what) + ": " + error.debug() + "\n");
  return kFailure;
}

// The entry refuses bodies that are not plain functions before anything else happens. The registry
// outlives the whole entry, so nothing copies it: selection makes the only copies a run needs.
void check_static_registry(std::span<const TestDescriptor> registry) {
  for (const auto& desc : registry) {
    if (std::holds_alternative<DynTestFn>(desc.test_fn) || std::holds_alternative<DynBenchFn>(desc.test_fn)) {
      fail("non-static tests were passed to the static entry point: `" + desc.name +
           "` has a body that is not a plain test or benchmark function");
    }
  }
}

// Colours are all that a terminal description changes in a report, so a report without them goes to
// the plain sink and the program reads no terminal database.
// The terminal's variables are paths and names taken as stored (raw_process_env).
std::unique_ptr<Terminal> report_sink(bool colour) {
  return colour ? open_stdout_terminal(raw_process_env()) : make_plain_stdout();
}

int write_help(const std::string& text) {
  if (auto error = write_console(platform::StdStream::out, text)) {
    return report_io_error("io error when writing the help", *error);
  }
  return kSuccess;
}

// Lists the chosen registry entries as they stand; only an entry whose `ignore` flag the selection
// clears is copied to be listed, so a listing of many cases copies none of them.
int list_selection(std::span<const TestDescriptor* const> selected, const RunOptions& options) {
  constexpr std::string_view kWhat = "io error when listing tests";
  // A listing has no colours. Without a log file its lines reach standard output in large pieces, and
  // whatever gathered before an error is written before the error's message; with one, each line goes
  // out at once, so that a failing standard output stops the listing before the log records the line.
  std::unique_ptr<Terminal> sink = make_plain_stdout();
  GatheringStdout* gathering = nullptr;
  if (!options.log_path) {
    auto gathering_sink = std::make_unique<GatheringStdout>();
    gathering = gathering_sink.get();
    sink = std::move(gathering_sink);
  }
  auto reporter = make_listing_reporters(options, std::move(sink));
  if (!reporter) return report_io_error(kWhat, reporter.error());
  Reporter& report = *reporter.value();
  auto fail_listing = [&](const platform::Error& error) {
    if (gathering) (void)gathering->finish();
    return report_io_error(kWhat, error);
  };
  ListingTally tally;
  if (auto error = report.discovery_start()) return fail_listing(*error);
  const bool clears_ignore = selection_clears_ignore(options);
  for (const TestDescriptor* entry : selected) {
    std::optional<TestDescriptor> cleared;
    if (clears_ignore && entry->ignore) {
      cleared = *entry;
      cleared->ignore = false;
    }
    const TestDescriptor& desc = cleared ? *cleared : *entry;
    const std::string_view kind = kind_word(desc);
    if (kind == "benchmark") {
      ++tally.benchmarks;
    } else {
      ++tally.tests;
    }
    if (desc.ignore) ++tally.ignored;
    if (auto error = report.test_discovered(desc, kind)) return fail_listing(*error);
  }
  if (auto error = report.discovery_finish(tally)) return fail_listing(*error);
  if (gathering) {
    if (auto error = gathering->finish()) return report_io_error(kWhat, *error);
  }
  return kSuccess;
}

// The suite's name in the CI document: the runner's label of the target (Bazel's TEST_TARGET), else the
// program's file name without its directory and ".exe".
std::string xml_suite_name() {
  if (auto target = process_env()("TEST_TARGET"); target && !target->empty()) return *target;
  const std::vector<std::string> args = platform::process_args();
  std::string name = args.empty() ? std::string() : args.front();
  if (const auto slash = name.find_last_of(platform::kPathSeparator == '/' ? "/" : "/\\");
      slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name.empty() ? "test" : name;
}

// The lines that report a stop by the run's deadline on standard error: the deadline and where it came
// from, then each case it found running and how long it had run, then how many cases never started.
std::string deadline_message(const RunOptions::Deadline& deadline, const DeadlineStop& stop) {
  const auto seconds = [](std::chrono::nanoseconds time) {
    return format_fixed(static_cast<double>(time.count()) / 1e9, 2) + " s";
  };
  std::string text = "error: the run's deadline (" + deadline.setting + ", " + seconds(deadline.after) +
                     " after the start) passed; ";
  text += stop.running.empty() ? std::string("no case was running")
                               : "the cases still running were ended:";
  text += "\n";
  for (const OverdueCase& overdue : stop.running) {
    text += "    " + quote_for_message(overdue.name) + " ran for " +
            seconds(std::chrono::duration_cast<std::chrono::nanoseconds>(overdue.ran)) + "\n";
  }
  if (stop.not_started != 0) {
    text += "    " + std::to_string(stop.not_started) + (stop.not_started == 1 ? " case" : " cases") +
            " did not start\n";
  }
  return text;
}

// With TEST_UNUSED_SNAPSHOTS, after a run of every case: the snapshot files in the directories the
// checks used that no check read, on standard error. A run of some of the cases (a filter, a shard)
// leaves the others' files unread, so it lists nothing and says why; a case that failed or was not
// run may not have reached its checks, which the listing says too.
void list_unused_snapshots(const RunOptions& options, bool every_case, const RunTally& tally) {
  if (!options.list_unused_snapshots) return;
  if (!every_case) {
    write_err("note: TEST_UNUSED_SNAPSHOTS lists snapshot files only after a run of every case; this run "
              "had a filter or a shard\n");
    return;
  }
  const std::vector<std::string> unused = unused_snapshot_files();
  if (unused.empty()) return;
  std::string text = "warning: " + std::to_string(unused.size()) +
                     (unused.size() == 1 ? " snapshot file" : " snapshot files") + " no case read in this run:\n";
  for (const std::string& path : unused) text += "    " + path + "\n";
  if (tally.failed + tally.ignored != 0) {
    text += "    (" + std::to_string(tally.failed + tally.ignored) +
            " failed or ignored cases may not have reached their snapshot checks)\n";
  }
  write_err(text);
}

int execute_selection(std::vector<TestDescriptor> selected, std::span<const TestDescriptor> registry,
                      const RunOptions& options, std::chrono::steady_clock::time_point program_started,
                      bool every_case) {
  constexpr std::string_view kWhat = "an I/O error occurred while running the tests";
  // First, before any thread starts (they inherit the blocked signals): from now on Ctrl-C and the
  // termination signals stop the run, end the children, remove what the cases created and end the
  // process by the request, all through the process's shutdown. Should the watcher fail to start, a
  // request ends the process at once, as it would without one. A run without a case, in a process that
  // holds nothing for the shutdown to release, starts no watcher: there a request ends the process at
  // once, by the request, which is all the watcher would do.
  if (!selected.empty() || platform::has_shutdown_steps()) (void)platform::watch_termination_requests();
  // What the cases' launches and homes act on, read with the options and handed down before any
  // case starts. Paths are taken as stored: they need not be UTF-8.
  // The paths are read here; the switches are the options', which refused a bad one before anything ran.
  SuiteSettings suite = read_suite_settings(process_env(), raw_process_env()).settings;
  suite.launch_time_limit = options.launch_time_limit;
  suite.update_snapshots = options.update_snapshots;
  suite.keep_homes = options.keep_homes;
  install_suite_settings(std::move(suite));
  // Before the reporter: an unusable TEST_THREADS stops the program before anything is written. A run
  // without a case runs nothing side by side, so it does not ask how many processors there are.
  const std::size_t level = options.test_threads ? *options.test_threads
                            : selected.empty()   ? configured_thread_count(process_env()).value_or(1)
                                                 : default_thread_count(process_env());
  RunReportSettings report_settings;
  report_settings.use_colour = use_colour_for(options, platform::is_terminal(platform::StdStream::out));
  report_settings.multi_threaded = level > 1;
  report_settings.name_width = benchmark_name_width(registry);
  // A test runner that collects JUnit documents names the file for this run's.
  report_settings.xml_output_file = process_env()("XML_OUTPUT_FILE");
  if (report_settings.xml_output_file) report_settings.xml_suite_name = xml_suite_name();
  auto reporter = make_run_reporters(options, report_settings, report_sink(report_settings.use_colour));
  if (!reporter) return report_io_error(kWhat, reporter.error());

  RunTally tally;
  const auto started = std::chrono::steady_clock::now();
  PreparedRun prepared = prepare_run(std::move(selected), registry.size(), options);
  LoopSettings settings;
  settings.level = level;
  settings.stack_size = options.case_stack;
  settings.stop_requested = &platform::termination_requested;
  // Counted from the program's start, as the runner that set TEST_TIMEOUT counts its own limit.
  if (options.run_deadline) settings.deadline = program_started + options.run_deadline->after;
  std::optional<PanicSafeguard> safeguard;
  // Uncaptured output goes straight to the console, so there is no capture to dump at an abort.
  if (!options.no_capture) safeguard.emplace();
  DeadlineStop deadline_stop;
  const platform::Result<bool> result =
      execute_run(std::move(prepared), options, settings, *reporter.value(), tally, started, &deadline_stop);
  // Said before the shutdown ends the cases' children and removes their homes.
  if (deadline_stop.reached) write_err(deadline_message(*options.run_deadline, deadline_stop));
  if (!result) return report_io_error(kWhat, result.error());
  if (!deadline_stop.reached) list_unused_snapshots(options, every_case, tally);
  return result.value() ? kSuccess : kFailure;
}

// Parses the command line, selects the cases once, then helps, lists or runs.
int parse_and_dispatch(std::span<const TestDescriptor> registry, bool static_only,
                       std::chrono::steady_clock::time_point program_started) {
  if (static_only) check_static_registry(registry);
  ParseResult parsed = parse_args(platform::process_args(), process_env());
  if (auto* help = std::get_if<ParseHelp>(&parsed)) return write_help(help->text);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    write_err("error: " + error->message + "\n");
    return kFailure;
  }
  auto& ok = std::get<ParseOk>(parsed);
  if (!ok.warning.empty()) write_err(ok.warning);
  // A runner's own filter (bazel test --test_filter=a:b) selects as its parts would as filters on the
  // command line, unless the command line names its own. A part that matches no case of the whole
  // program (before any sharding) is a mistyped filter: the run stops rather than pass having run nothing.
  if (auto only = process_env()("TESTBRIDGE_TEST_ONLY"); only && !only->empty() && ok.options.filters.empty()) {
    ok.options.filters = split_runner_filter(*only);
    const std::vector<std::string> unmatched = filters_matching_nothing(registry, ok.options.filters, ok.options.exact);
    if (!unmatched.empty() || ok.options.filters.empty()) {
      std::string names;
      for (const std::string& filter : unmatched) names += (names.empty() ? "" : ", ") + quote_for_message(filter);
      write_err("error: TESTBRIDGE_TEST_ONLY (the test runner's filter) " + quote_for_message(*only) +
                (names.empty() ? std::string(" names no filter") : " selects no case: nothing matches " + names) +
                "\n");
      return kFailure;
    }
  }
  const std::vector<const TestDescriptor*> chosen = select_refs(registry, ok.options);
  // Every case runs in this process whatever force_run_in_process says.
  if (ok.options.list) return list_selection(chosen, ok.options);
  std::vector<TestDescriptor> selected = copy_selected(chosen, ok.options);
  // A test runner that spreads the cases over several processes names this one's shard.
  const ShardRead shard = read_shard_request(process_env());
  if (!shard.error.empty()) {
    write_err("error: " + shard.error + "\n");
    return kFailure;
  }
  if (shard.request) {
    if (auto error = touch_shard_status_file(*shard.request)) {
      return report_io_error("cannot write the shard status file", *error);
    }
    selected = cases_of_shard(std::move(selected), *shard.request);
  }
  // Every case of the program ran: no filter of any kind, no shard, tests not left out for benchmarks.
  const bool every_case = ok.options.filters.empty() && ok.options.skip_filters.empty() &&
                          ok.options.ignored_mode != IgnoredMode::only && ok.options.run_test_cases &&
                          !shard.request;
  return execute_selection(std::move(selected), registry, ok.options, program_started, every_case);
}

}  // namespace

namespace {

int run_entry(std::span<const TestDescriptor> registry, bool static_only) {
  const auto program_started = std::chrono::steady_clock::now();
  // First, before anything is opened: a log file must never become a closed standard output.
  platform::guard_closed_std_streams();
  name_current_thread_main();
  prepare_standard_streams();
  // A report written into a closed pipe must come back as an I/O error, not end the process.
  platform::ignore_broken_pipe_signal();
  // A runner that wants to tell an ending before its time (a crash, a kill) from the end of the run
  // names a file that exists from now until the program has done its work (Bazel).
  // The file is ours to remove only when it is still the one made here: whatever else the path names
  // (a directory given by mistake, a file with data) is refused before anything runs and never removed.
  std::optional<std::string> premature_exit_file = process_env()("TEST_PREMATURE_EXIT_FILE");
  if (premature_exit_file && premature_exit_file->empty()) premature_exit_file.reset();
  std::optional<platform::FileIdentity> premature_exit_marker;
  int status = kFailure;
  if (premature_exit_file) {
    auto marker = platform::create_marker_file(*premature_exit_file);
    if (marker) {
      premature_exit_marker = marker.value();
    } else {
      status = report_io_error("cannot create the premature exit file (TEST_PREMATURE_EXIT_FILE)", marker.error());
    }
  }
  if (!premature_exit_file || premature_exit_marker) {
    try {
      status = parse_and_dispatch(registry, static_only, program_started);
    } catch (...) {
      (void)report_caught_failure(std::current_exception());
    }
  }
  // However the run ended, cases abandoned by an early stop may still be running: the shutdown ends
  // the children they started and removes what they created before the process ends.
  platform::shut_down();
  if (premature_exit_marker) (void)platform::remove_marker_file(*premature_exit_file, *premature_exit_marker);
  // Their threads may still end at any moment, which the runtime's exit code cannot always bear.
  if (platform::threads_abandoned()) platform::exit_leaving_threads(status);
  return status;
}

}  // namespace

int test_main_static(std::span<const TestDescriptor> registry) { return run_entry(registry, true); }

int test_main(std::span<const TestDescriptor> registry) { return run_entry(registry, false); }

}  // namespace harness
