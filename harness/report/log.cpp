/*
 * Turns each finished case or listed entry into one text line and writes it to the sink in a
 * single call. The two free functions build the lines and the reporter's methods pass them on,
 * returning the sink's status unchanged. No state is kept between events, so the lines stand in
 * the order in which the events arrive.
 */
#include "harness/report/log.hpp"

#include <utility>

#include "harness/core/show.hpp"
#include "harness/report/console_format.hpp"

namespace harness {

std::string log_line_for_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                const std::optional<Duration>& exec_time) {
  std::string line;
  switch (outcome.kind) {
    case TestOutcome::ok:
      line = "ok";
      break;
    case TestOutcome::failed:
      line = "failed";
      break;
    case TestOutcome::failed_with_message:
      line = "failed: " + outcome.message;
      break;
    case TestOutcome::ignored:
      // The reason comes from the descriptor, not from the outcome; without one the bare word is
      // used.
      line = desc.ignore_message ? "ignored: " + escape_controls(*desc.ignore_message) : "ignored";
      break;
    case TestOutcome::time_limit_exceeded:
      line = "failed (time limit exceeded)";
      break;
    case TestOutcome::bench_result:
      line = bench_summary(outcome.bench);
      break;
  }
  line += ' ';
  line += shown_name(desc);
  // An unmeasured case ends right after its name.
  if (exec_time) line += time_annotation(*exec_time);
  line += '\n';
  return line;
}

std::string log_line_for_listing(std::string_view kind_word, const TestDescriptor& desc) {
  return std::string(kind_word) + " " + shown_name(desc) + "\n";
}

LogReporter::LogReporter(std::unique_ptr<Sink> file) : file_(std::move(file)) {}

IoStatus LogReporter::test_discovered(const TestDescriptor& desc, std::string_view kind_word) {
  return file_->write(log_line_for_listing(kind_word, desc));
}

IoStatus LogReporter::test_result(const FinishedCase& record, const RunTally&) {
  return file_->write(log_line_for_result(record.desc, record.outcome, record.exec_time));
}

}  // namespace harness
