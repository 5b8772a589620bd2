#pragma once
// TerseReporter: the compact console form (-q), one mark per result, failures on lines of their own.

#include <cstddef>
#include <memory>

#include "harness/report/console_writer.hpp"
#include "harness/report/reporter.hpp"
#include "harness/term/terminal.hpp"

namespace harness {

struct TerseSettings {
  bool use_colour = false;
  bool multi_threaded = false;
  std::size_t name_width = 0;  // width that benchmark names are filled out to
};

// Writes to its sink piece by piece, flushing each piece; every operation returns the first write error.
// Keeps the progress of one run (results written, marks on the current line, announced total).
class TerseReporter final : public Reporter {
 public:
  // Marks on one line before the progress count ends it.
  static constexpr std::size_t kMaxColumn = 87;

  TerseReporter(std::unique_ptr<Terminal> sink, TerseSettings settings);

  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus discovery_finish(const ListingTally& tally) override;

  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus long_running(const TestDescriptor& desc) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  IoStatus write_mark(std::string_view mark, unsigned colour);
  IoStatus write_progress();

  ConsoleWriter out_;
  TerseSettings settings_;
  std::size_t written_ = 0;
  std::size_t column_ = 0;
  std::size_t total_ = 0;
};

}  // namespace harness
