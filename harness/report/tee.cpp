/*
 * Forwards each event to two reporters in turn, the second being called only if the first reported
 * no error. An error from the first therefore means that the second never sees that event. The
 * class keeps no state besides the two reporters, which it owns.
 */
#include "harness/report/tee.hpp"

#include <utility>

namespace harness {

// Both pointers are dereferenced without a check, so neither may be null.
TeeReporter::TeeReporter(std::unique_ptr<Reporter> log, std::unique_ptr<Reporter> form)
    : log_(std::move(log)), form_(std::move(form)) {}

IoStatus TeeReporter::discovery_start() {
  if (auto error = log_->discovery_start()) return error;
  return form_->discovery_start();
}

IoStatus TeeReporter::test_discovered(const TestDescriptor& desc, std::string_view kind_word) {
  if (auto error = form_->test_discovered(desc, kind_word)) return error;
  return log_->test_discovered(desc, kind_word);
}

IoStatus TeeReporter::discovery_finish(const ListingTally& tally) {
  if (auto error = log_->discovery_finish(tally)) return error;
  return form_->discovery_finish(tally);
}

IoStatus TeeReporter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
  if (auto error = log_->run_start(count, shuffle_seed)) return error;
  return form_->run_start(count, shuffle_seed);
}

IoStatus TeeReporter::test_start(const TestDescriptor& desc) {
  if (auto error = log_->test_start(desc)) return error;
  return form_->test_start(desc);
}

IoStatus TeeReporter::long_running(const TestDescriptor& desc) {
  if (auto error = log_->long_running(desc)) return error;
  return form_->long_running(desc);
}

IoStatus TeeReporter::test_result(const FinishedCase& record, const RunTally& tally) {
  if (auto error = log_->test_result(record, tally)) return error;
  return form_->test_result(record, tally);
}

platform::Result<bool> TeeReporter::run_finish(const RunTally& tally) {
  // This tests for an I/O error, not for a failed run: the log's own answer is dropped, and the
  // form finishes even when cases have failed.
  if (auto logged = log_->run_finish(tally); !logged) return logged.error();
  return form_->run_finish(tally);
}

}  // namespace harness
