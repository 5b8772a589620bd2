/*
 * Shows a run as rows of coloured one-character marks, with a progress count closing each full
 * row, and gives failures and benchmarks a line of text. total_ is set by run_start and has to be
 * known before the first progress count. written_ counts marks and failures over the run, while
 * column_ counts the marks in the open row and returns to zero with each progress count.
 */
#include "harness/report/terse.hpp"

#include <string>
#include <utility>

#include "harness/core/show.hpp"
#include "harness/report/console_format.hpp"

namespace harness {

TerseReporter::TerseReporter(std::unique_ptr<Terminal> sink, TerseSettings settings)
    : out_(std::move(sink), settings.use_colour), settings_(settings) {}

IoStatus TerseReporter::discovery_start() { return std::nullopt; }

IoStatus TerseReporter::test_discovered(const TestDescriptor& desc, std::string_view kind_word) {
  return out_.write_plain(listing_line(desc, kind_word));
}

IoStatus TerseReporter::discovery_finish(const ListingTally&) { return std::nullopt; }

IoStatus TerseReporter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
  total_ = count;
  return out_.write_plain(run_start_line(count, shuffle_seed));
}

IoStatus TerseReporter::test_start(const TestDescriptor& desc) {
  // A measured benchmark takes long: show its name while it runs, as the pretty form does.
  if (!desc.name_padded || settings_.multi_threaded) return std::nullopt;
  return out_.write_plain(name_prefix(desc, settings_.name_width));
}

IoStatus TerseReporter::long_running(const TestDescriptor& desc) {
  return out_.write_plain(long_running_line(desc));
}

// Closes the open row: after 3 of 10 cases it appends " 3/10" and a line feed.
IoStatus TerseReporter::write_progress() {
  column_ = 0;
  return out_.write_plain(" " + std::to_string(written_) + "/" + std::to_string(total_) + "\n");
}

IoStatus TerseReporter::write_mark(std::string_view mark, unsigned colour) {
  if (auto err = out_.write_coloured(mark, colour)) return err;
  // The counters move only after the mark was written, and before the check, so the mark that
  // fills the row is included in its count.
  ++written_;
  ++column_;
  if (column_ >= kMaxColumn) return write_progress();
  return std::nullopt;
}

IoStatus TerseReporter::test_result(const FinishedCase& record, const RunTally&) {
  const TestDescriptor& desc = record.desc;
  const TestOutcome& outcome = record.outcome;
  switch (outcome.kind) {
    case TestOutcome::ok:
      return write_mark(".", kGreen);
    case TestOutcome::ignored:
      return write_mark("i", kYellow);
    case TestOutcome::failed:
    case TestOutcome::failed_with_message:
    case TestOutcome::time_limit_exceeded:
      // A failure gets a line of its own, so the name shows up without waiting for the end of the run.
      if (column_ != 0) {
        if (auto err = write_progress()) return err;
      }
      // The failure is counted after the row was closed, and column_ stays 0 because the line ends
      // here. With 3 marks out of 10 the output is " 3/10", then the name with FAILED, and the
      // next mark starts a new row as the fifth case.
      ++written_;
      if (auto err = out_.write_plain(shown_name(desc) + " --- ")) return err;
      if (auto err = out_.write_coloured("FAILED", kRed)) return err;
      return out_.write_plain("\n");
    case TestOutcome::bench_result:
      // test_start wrote no name in this mode, so it has to come with the figures.
      if (settings_.multi_threaded) {
        if (auto err = out_.write_plain(name_prefix(desc, settings_.name_width))) return err;
      }
      if (auto err = out_.write_coloured("bench", kCyan)) return err;
      return out_.write_plain(": " + bench_summary(outcome.bench) + "\n");
  }
  return std::nullopt;
}

platform::Result<bool> TerseReporter::run_finish(const RunTally& tally) {
  if (tally.show_output) {
    if (auto err = write_results_section(out_, "successes", tally.successes)) return *err;
  }
  // Time-limit failures are counted in the summary but not listed here.
  if (tally.failed != 0) {
    if (auto err = write_results_section(out_, "failures", tally.failures)) return *err;
  }
  if (auto err = write_summary(out_, tally)) return *err;
  // When the only case of the run was ignored with a reason, the reason is printed after the
  // summary, because the mark "i" does not show it.
  if (tally.total == 1 && tally.ignores.size() == 1 && tally.ignores.front().desc.ignore_message) {
    const CaseOutput& only = tally.ignores.front();
    std::string line = "test: " + shown_name(only.desc) + ", ignore_message: " +
                       escape_controls(*only.desc.ignore_message) + "\n\n";
    if (auto err = out_.write_plain(line)) return *err;
  }
  return tally.failed == 0;
}

}  // namespace harness
