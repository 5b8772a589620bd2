#pragma once
// The one interface through which runs and listings feed every report form.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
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
  // `tally` is as it was before this result.
  virtual IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                               const std::optional<Duration>& exec_time, std::string_view output,
                               const RunTally& tally) = 0;
  // Success of the run (failed tally 0), or an I/O error.
  virtual platform::Result<bool> run_finish(const RunTally& tally) = 0;
};

}  // namespace harness
