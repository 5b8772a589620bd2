#pragma once
// Builds the reporters of a run or a listing: the form for --format and the files beside it.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "harness/core/options.hpp"
#include "harness/report/reporter.hpp"
#include "harness/term/terminal.hpp"

namespace harness {

// What a run's reporters are built from besides the options: what the entry learnt of the process.
struct RunReportSettings {
  bool use_colour = false;
  bool multi_threaded = false;
  std::size_t name_width = 0;  // longest registered benchmark name
  // A file that receives the run's JUnit document too (XML_OUTPUT_FILE); an empty path names none.
  std::optional<std::string> xml_output_file;
  // The name of the suite in that document: the runner's name for the target, or the program's.
  std::string xml_suite_name = "test";
};

// Every reporter of a run, as one: the form for options.format writing to `screen`; with
// `settings.xml_output_file`, the CI document's reporter (CiXmlReporter) writing into that file beside it (the run's success is
// still the form's answer); with options.log_path, the log file's reporter in front of both. The
// files are created here, the XML file first; failing that is the OS error, and nothing has been
// written then.
platform::Result<std::unique_ptr<Reporter>> make_run_reporters(const RunOptions& options,
                                                               const RunReportSettings& settings,
                                                               std::unique_ptr<Terminal> screen);

// Every reporter of a listing: the listing form for options.format writing to `screen`, with
// options.log_path the log file's reporter in front. Failing to create the log file is the OS error.
platform::Result<std::unique_ptr<Reporter>> make_listing_reporters(const RunOptions& options,
                                                                   std::unique_ptr<Terminal> screen);

// The form of a run alone, by options.format.
std::unique_ptr<Reporter> make_run_form(const RunOptions& options, const RunReportSettings& settings,
                                        std::unique_ptr<Terminal> sink);

// The form of a listing alone: pretty for pretty and junit, terse, json. Never coloured.
std::unique_ptr<Reporter> make_listing_form(ReportFormat format, std::unique_ptr<Terminal> sink);

// `form` as it is, or behind the log file's reporter (through a TeeReporter) when `options.log_path`
// names a log file, which it creates (or empties); failing that is the OS error.
platform::Result<std::unique_ptr<Reporter>> attach_log(const RunOptions& options, std::unique_ptr<Reporter> form);

// `use_colour` of a run: always / never by options.color; auto only when output is not left uncaptured and
// standard output is a terminal.
bool use_colour_for(const RunOptions& options, bool stdout_is_terminal);

// `name_width` of a run: the length in bytes of the longest benchmark name of the whole registry, 0 when
// it has none.
std::size_t benchmark_name_width(std::span<const TestDescriptor> registry);

}  // namespace harness
