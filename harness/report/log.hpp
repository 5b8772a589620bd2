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
#include "harness/term/sink.hpp"

namespace harness {

// "<word> <name>[ <time annotation>]\n" for one test result.
std::string log_line_for_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                const std::optional<Duration>& exec_time);

// "<kind> <name>\n" for one listed entry.
std::string log_line_for_listing(std::string_view kind_word, const TestDescriptor& desc);

// Writes one line per result of a run and per entry of a listing into its sink (the log file); the
// other events write nothing. A failed write is the event's I/O error.
class LogReporter final : public QuietReporter {
 public:
  explicit LogReporter(std::unique_ptr<Sink> file);

  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;

 private:
  std::unique_ptr<Sink> file_;
};

}  // namespace harness
