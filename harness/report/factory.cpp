/*
 * Builds the single Reporter that a run or a listing talks to, by wrapping reporters around one
 * another. A run starts with the form that writes to the screen, puts the XML document's reporter
 * in front of it and the log's reporter in front of both, so an event reaches the log first and
 * the form last. A listing has only the form and the log. Each step takes ownership of what it
 * wraps, so the returned pointer owns every sink. The remaining functions work out the colour
 * choice and name width that a run's settings carry.
 */
#include "harness/report/factory.hpp"

#include <utility>

#include "harness/report/ci_xml.hpp"
#include "harness/report/json.hpp"
#include "harness/report/junit.hpp"
#include "harness/report/log.hpp"
#include "harness/report/pretty.hpp"
#include "harness/report/tee.hpp"
#include "harness/report/terse.hpp"
#include "harness/term/file_sink.hpp"

namespace harness {

std::unique_ptr<Reporter> make_run_form(const RunOptions& options, const RunReportSettings& settings,
                                        std::unique_ptr<Terminal> sink) {
  // Only the pretty form receives the time limits, as it colours times by them; the JSON and JUnit
  // forms take none of the settings.
  switch (options.format) {
    case ReportFormat::pretty:
      return std::make_unique<PrettyReporter>(
          std::move(sink),
          PrettySettings{settings.use_colour, settings.multi_threaded, settings.name_width, options.time_limits});
    case ReportFormat::terse:
      return std::make_unique<TerseReporter>(
          std::move(sink), TerseSettings{settings.use_colour, settings.multi_threaded, settings.name_width});
    case ReportFormat::json:
      return std::make_unique<JsonReporter>(std::move(sink));
    case ReportFormat::junit:
      return std::make_unique<JunitReporter>(std::move(sink));
  }
  // Reached only by a value that is none of the enumerators above. Without a default label a
  // compiler can warn when a new format has no case.
  return nullptr;
}

std::unique_ptr<Reporter> make_listing_form(ReportFormat format, std::unique_ptr<Terminal> sink) {
  switch (format) {
    case ReportFormat::pretty:
    case ReportFormat::junit:
      return std::make_unique<PrettyReporter>(std::move(sink), PrettySettings{});
    case ReportFormat::terse:
      return std::make_unique<TerseReporter>(std::move(sink), TerseSettings{});
    case ReportFormat::json:
      return std::make_unique<JsonReporter>(std::move(sink));
  }
  return nullptr;
}

platform::Result<std::unique_ptr<Reporter>> attach_log(const RunOptions& options, std::unique_ptr<Reporter> form) {
  if (!options.log_path) return form;
  auto file = FileSink::create(*options.log_path);
  // `form` was passed by value, so on failure it is destroyed here together with the sink it owns.
  if (!file) return file.error();
  auto log = std::make_unique<LogReporter>(std::move(file.value()));
  return std::unique_ptr<Reporter>(std::make_unique<TeeReporter>(std::move(log), std::move(form)));
}

platform::Result<std::unique_ptr<Reporter>> make_run_reporters(const RunOptions& options,
                                                               const RunReportSettings& settings,
                                                               std::unique_ptr<Terminal> screen) {
  std::unique_ptr<Reporter> form = make_run_form(options, settings, std::move(screen));
  // A variable that is set but empty counts as unset.
  if (settings.xml_output_file && !settings.xml_output_file->empty()) {
    // A runner collects the file and must be able to parse it, also after a run that ended early.
    auto file = WholeFileSink::create(*settings.xml_output_file);
    if (!file) {
      // Copied so that the context can name the variable, telling this failure from one of the log
      // file.
      platform::Error error = file.error();
      error.context = "XML_OUTPUT_FILE " + error.context;
      return error;
    }
    // The JUnit reporter takes the tee's log place: it sees each event before the form does.
    form = std::make_unique<TeeReporter>(
        std::make_unique<CiXmlReporter>(std::move(file.value()), settings.xml_suite_name), std::move(form));
  }
  // Comes last so that the log ends up outermost. If it fails, the XML reporter built above is
  // destroyed with the form.
  return attach_log(options, std::move(form));
}

platform::Result<std::unique_ptr<Reporter>> make_listing_reporters(const RunOptions& options,
                                                                   std::unique_ptr<Terminal> screen) {
  return attach_log(options, make_listing_form(options.format, std::move(screen)));
}

bool use_colour_for(const RunOptions& options, bool stdout_is_terminal) {
  switch (options.color) {
    case ColorMode::always:
      // This is only the wish: ConsoleWriter still leaves colours off when its sink is not a
      // terminal.
      return true;
    case ColorMode::never:
      return false;
    case ColorMode::auto_:
      break;
  }
  return !options.no_capture && stdout_is_terminal;
}

std::size_t benchmark_name_width(std::span<const TestDescriptor> registry) {
  std::size_t width = 0;
  for (const TestDescriptor& desc : registry) {
    // Names of other cases do not count, however long: benchmarks of 3 and 7 bytes beside a test
    // of 20 give 7.
    if (desc.is_benchmark() && desc.name.size() > width) width = desc.name.size();
  }
  return width;
}

}  // namespace harness
