#pragma once
// PrettyReporter: the default console form, one line per case, and the pretty listing.

#include <cstddef>
#include <memory>
#include <optional>

#include "harness/core/time_limits.hpp"
#include "harness/report/console_writer.hpp"
#include "harness/report/reporter.hpp"
#include "harness/term/terminal.hpp"

namespace harness {

struct PrettySettings {
  bool use_colour = false;
  bool multi_threaded = false;
  std::size_t name_width = 0;              // width that benchmark names are filled out to
  std::optional<TimeLimits> time_limits;   // present: results show their execution time
};

// Writes to its sink piece by piece, flushing each piece; every operation returns the first write error.
class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(std::unique_ptr<Terminal> sink, PrettySettings settings);

  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus discovery_finish(const ListingTally& tally) override;

  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus long_running(const TestDescriptor& desc) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  IoStatus write_outcome(const TestDescriptor& desc, const TestOutcome& outcome);
  IoStatus write_time(const TestDescriptor& desc, const std::optional<Duration>& exec_time);

  ConsoleWriter out_;
  PrettySettings settings_;
};

}  // namespace harness
