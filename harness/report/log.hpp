#pragma once
// The log file (--logfile) of runs and listings: its lines and the reporter that writes them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
#include "harness/core/outcome.hpp"
#include "harness/report/reporter.hpp"
#include "platform/file.hpp"

namespace harness {

// "<word> <name>[ <time annotation>]\n" for one test result.
std::string log_line_for_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                const std::optional<Duration>& exec_time);

// "<kind> <name>\n" for one listed entry.
std::string log_line_for_listing(std::string_view kind_word, const TestDescriptor& desc);

// Writes one line per result of a run and per entry of a listing into its file; the other events
// write nothing. A failed write is the event's I/O error.
class LogReporter final : public QuietReporter {
 public:
  // Creates (or empties) the file at `path`; fails with the OS error of the creation.
  static platform::Result<std::unique_ptr<LogReporter>> create(const std::string& path);
  explicit LogReporter(platform::File file);

  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;

 private:
  platform::File file_;
};

}  // namespace harness
