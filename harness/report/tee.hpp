#pragma once
// TeeReporter: hands every event to the log file's reporter and to the chosen report form.

#include <memory>

#include "harness/report/reporter.hpp"

namespace harness {

// A result is written to the log before the form shows it, so the log holds every result the screen
// was told of; a listed entry is shown first and logged after. The first I/O error ends the event.
// The run's success is the form's answer.
class TeeReporter final : public Reporter {
 public:
  TeeReporter(std::unique_ptr<Reporter> log, std::unique_ptr<Reporter> form);

  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus discovery_finish(const ListingTally& tally) override;

  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus long_running(const TestDescriptor& desc) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  std::unique_ptr<Reporter> log_;
  std::unique_ptr<Reporter> form_;
};

}  // namespace harness
