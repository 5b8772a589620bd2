#include "harness/report/factory.hpp"

#include <utility>

#include "harness/report/json.hpp"
#include "harness/report/junit.hpp"
#include "harness/report/log.hpp"
#include "harness/report/pretty.hpp"
#include "harness/report/tee.hpp"
#include "harness/report/terse.hpp"

namespace harness {

std::unique_ptr<Reporter> make_run_reporter(const RunOptions& options, const RunReportSettings& settings,
                                            std::unique_ptr<Terminal> sink) {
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
  return nullptr;
}

std::unique_ptr<Reporter> make_listing_reporter(ReportFormat format, std::unique_ptr<Terminal> sink) {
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
  auto log = LogReporter::create(*options.log_path);
  if (!log) return log.error();
  return std::unique_ptr<Reporter>(std::make_unique<TeeReporter>(std::move(log.value()), std::move(form)));
}

bool use_colour_for(const RunOptions& options, bool stdout_is_terminal) {
  switch (options.color) {
    case ColorMode::always:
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
    if (desc.is_benchmark() && desc.name.size() > width) width = desc.name.size();
  }
  return width;
}

}  // namespace harness
