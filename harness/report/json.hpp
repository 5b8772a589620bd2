#pragma once
// JsonReporter: one JSON object per line for every event of a run or a listing.

#include <memory>
#include <string>
#include <string_view>

#include "harness/report/reporter.hpp"
#include "harness/term/sink.hpp"

namespace harness {

// Each event is built whole and written in one write, so that text that cases print straight to
// standard output can fall between events but never inside one. Keeps no state.
class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::unique_ptr<Sink> sink);

  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus discovery_finish(const ListingTally& tally) override;

  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus long_running(const TestDescriptor& desc) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  IoStatus write_event(const std::string& members);

  std::unique_ptr<Sink> sink_;
};

}  // namespace harness
