#pragma once
// The one interface through which runs and listings feed every report form.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "harness/core/descriptor.hpp"
#include "harness/core/outcome.hpp"
#include "harness/core/tally.hpp"
#include "platform/error.hpp"

namespace harness {

using IoStatus = platform::Status;

// Called only from the run loop's thread; every operation returns an I/O error when writing failed.
class Reporter {
 public:
  virtual ~Reporter() = default;

  // Listing.
  virtual IoStatus discovery_start() = 0;
  virtual IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) = 0;
  virtual IoStatus discovery_finish(const ListingTally& tally) = 0;

  // Run.
  virtual IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) = 0;
  virtual IoStatus test_start(const TestDescriptor& desc) = 0;
  virtual IoStatus long_running(const TestDescriptor& desc) = 0;
  // `record` is the finished case as the run loop collected it (its output without the tally's
  // note); `tally` is as it was before this result.
  virtual IoStatus test_result(const FinishedCase& record, const RunTally& tally) = 0;
  // Success of the run (failed tally 0), or an I/O error.
  virtual platform::Result<bool> run_finish(const RunTally& tally) = 0;
};

// A Reporter whose events write nothing and whose run finish answers the run's success. A reporter
// that writes only some of the events derives from it and overrides just those.
class QuietReporter : public Reporter {
 public:
  IoStatus discovery_start() override { return std::nullopt; }
  IoStatus test_discovered(const TestDescriptor&, std::string_view) override { return std::nullopt; }
  IoStatus discovery_finish(const ListingTally&) override { return std::nullopt; }
  IoStatus run_start(std::size_t, std::optional<std::uint64_t>) override { return std::nullopt; }
  IoStatus test_start(const TestDescriptor&) override { return std::nullopt; }
  IoStatus long_running(const TestDescriptor&) override { return std::nullopt; }
  IoStatus test_result(const FinishedCase&, const RunTally&) override { return std::nullopt; }
  platform::Result<bool> run_finish(const RunTally& tally) override { return tally.failed == 0; }
};

}  // namespace harness
