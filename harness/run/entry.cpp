#include "harness/run/entry.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "harness/cli/parse.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/env.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/payload.hpp"
#include "harness/core/safeguard.hpp"
#include "harness/core/stdio_capture.hpp"
#include "harness/report/factory.hpp"
#include "harness/report/log.hpp"
#include "harness/run/run_loop.hpp"
#include "harness/run/selection.hpp"
#include "harness/term/terminal.hpp"
#include "platform/self.hpp"
#include "platform/stdio.hpp"

namespace harness {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 101;

void write_err(std::string_view text) { (void)write_console(platform::StdStream::err, text); }

// The entry works on its own copies; it refuses bodies that are not plain functions before anything
// else happens.
std::vector<TestDescriptor> copy_static_registry(std::span<const TestDescriptor> registry) {
  for (const auto& desc : registry) {
    if (std::holds_alternative<DynTestFn>(desc.test_fn) || std::holds_alternative<DynBenchFn>(desc.test_fn)) {
      fail("non-static tests were passed to the static entry point: `" + desc.name +
           "` has a body that is not a plain test or benchmark function");
    }
  }
  return std::vector<TestDescriptor>(registry.begin(), registry.end());
}

int list_tests(const std::vector<TestDescriptor>& registry, const RunOptions& options) {
  auto reporter = make_listing_reporter(options.format, open_stdout_terminal());
  ListingTally tally;
  auto io_failure = [](const platform::Error& error) {
    write_err("error: io error when listing tests: " + error.debug() + "\n");
    return kFailure;
  };
  if (options.log_path) {
    auto file = platform::File::create(*options.log_path);
    if (!file) return io_failure(file.error());
    tally.log = std::move(file.value());
  }
  if (auto error = reporter->discovery_start()) return io_failure(*error);
  for (const auto& desc : select_tests(registry, options)) {
    const std::string_view kind = kind_word(desc);
    if (kind == "benchmark") {
      ++tally.benchmarks;
    } else {
      ++tally.tests;
    }
    if (desc.ignore) ++tally.ignored;
    if (auto error = reporter->test_discovered(desc, kind)) return io_failure(*error);
    if (tally.log) {
      if (auto error = tally.log->write_all(log_line_for_listing(kind, desc))) return io_failure(*error);
    }
  }
  if (auto error = reporter->discovery_finish(tally)) return io_failure(*error);
  return kSuccess;
}

bool use_colour(const RunOptions& options) {
  switch (options.color) {
    case ColorMode::always: return true;
    case ColorMode::never: return false;
    case ColorMode::auto_: break;
  }
  return !options.no_capture && platform::is_terminal(platform::StdStream::out);
}

std::size_t longest_benchmark_name(const std::vector<TestDescriptor>& registry) {
  std::size_t width = 0;
  for (const auto& desc : registry) {
    if (desc.is_benchmark()) width = std::max(width, desc.name.size());
  }
  return width;
}

int run(const std::vector<TestDescriptor>& registry, const RunOptions& options) {
  // Before the reporter: an unusable TEST_THREADS stops the program before anything is written.
  const std::size_t level = options.test_threads ? *options.test_threads : default_thread_count(process_env());
  RunReportSettings report_settings;
  report_settings.use_colour = use_colour(options);
  report_settings.multi_threaded = level > 1;
  report_settings.name_width = longest_benchmark_name(registry);
  auto reporter = make_run_reporter(options, report_settings, open_stdout_terminal());

  LoopSettings settings;
  settings.level = level;
  platform::Result<bool> result = false;
  if (options.no_capture) {
    result = run_tests(registry, options, settings, *reporter);
  } else {
    PanicSafeguard safeguard;
    result = run_tests(registry, options, settings, *reporter);
  }
  if (!result) {
    write_err("error: an I/O error occurred while running the tests: " + result.error().debug() + "\n");
    return kFailure;
  }
  return result.value() ? kSuccess : kFailure;
}

int main_flow(std::span<const TestDescriptor> registry_in) {
  const std::vector<TestDescriptor> registry = copy_static_registry(registry_in);
  ParseResult parsed = parse_args(platform::process_args(), process_env());
  if (auto* help = std::get_if<ParseHelp>(&parsed)) {
    (void)write_console(platform::StdStream::out, help->text);
    return kSuccess;
  }
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    write_err("error: " + error->message + "\n");
    return kFailure;
  }
  auto& ok = std::get<ParseOk>(parsed);
  if (!ok.warning.empty()) write_err(ok.warning);
  // Every case runs in this process whatever force_run_in_process says.
  if (ok.options.list) return list_tests(registry, ok.options);
  return run(registry, ok.options);
}

}  // namespace

int test_main_static(std::span<const TestDescriptor> registry) {
  // First, before anything is opened: a log file must never become a closed standard output.
  platform::guard_closed_std_streams();
  set_current_thread_name("main");
  route_standard_streams();
  // A report written into a closed pipe must come back as an I/O error, not end the process.
  platform::ignore_broken_pipe_signal();
  try {
    return main_flow(registry);
  } catch (...) {
    // A Panic reported itself when it was raised; anything else is reported now.
    const CaughtPayload payload = inspect_exception(std::current_exception());
    if (!payload.is_panic) write_panic_report(report_message(payload), fallback_location());
    return kFailure;
  }
}

}  // namespace harness
