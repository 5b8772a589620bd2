#pragma once
// Chooses and builds the report form for a run or a listing.

#include <cstddef>
#include <memory>
#include <span>

#include "harness/core/options.hpp"
#include "harness/report/reporter.hpp"
#include "harness/term/terminal.hpp"

namespace harness {

struct RunReportSettings {
  bool use_colour = false;
  bool multi_threaded = false;
  std::size_t name_width = 0;  // longest registered benchmark name
};

// The reporter for a run, by options.format.
std::unique_ptr<Reporter> make_run_reporter(const RunOptions& options, const RunReportSettings& settings,
                                            std::unique_ptr<Terminal> sink);

// The reporter for a listing: pretty for pretty and junit, terse, json. Never coloured.
std::unique_ptr<Reporter> make_listing_reporter(ReportFormat format, std::unique_ptr<Terminal> sink);

// `form` as it is, or behind the log file's reporter (through a TeeReporter) when `options.log_path`
// names a log file. This is the one place the log file is created; failing that is the OS error, and
// nothing has been written then.
platform::Result<std::unique_ptr<Reporter>> attach_log(const RunOptions& options, std::unique_ptr<Reporter> form);

// `use_colour` of a run: always / never by options.color; auto only when output is not left uncaptured and
// standard output is a terminal.
bool use_colour_for(const RunOptions& options, bool stdout_is_terminal);

// `name_width` of a run: the length in bytes of the longest benchmark name of the whole registry, 0 when
// it has none.
std::size_t benchmark_name_width(std::span<const TestDescriptor> registry);

}  // namespace harness
