#include "harness/report/log.hpp"

#include <utility>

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
      line = desc.ignore_message ? "ignored: " + *desc.ignore_message : "ignored";
      break;
    case TestOutcome::time_limit_exceeded:
      line = "failed (time limit exceeded)";
      break;
    case TestOutcome::bench_result:
      line = bench_summary(outcome.bench);
      break;
  }
  line += ' ';
  line += desc.name;
  if (exec_time) line += time_annotation(*exec_time);
  line += '\n';
  return line;
}

std::string log_line_for_listing(std::string_view kind_word, const TestDescriptor& desc) {
  return std::string(kind_word) + " " + desc.name + "\n";
}

platform::Result<std::unique_ptr<LogReporter>> LogReporter::create(const std::string& path) {
  auto file = platform::File::create(path);
  if (!file) return file.error();
  return std::make_unique<LogReporter>(std::move(file.value()));
}

LogReporter::LogReporter(platform::File file) : file_(std::move(file)) {}

IoStatus LogReporter::discovery_start() { return std::nullopt; }

IoStatus LogReporter::test_discovered(const TestDescriptor& desc, std::string_view kind_word) {
  return file_.write_all(log_line_for_listing(kind_word, desc));
}

IoStatus LogReporter::discovery_finish(const ListingTally&) { return std::nullopt; }

IoStatus LogReporter::run_start(std::size_t, std::optional<std::uint64_t>) { return std::nullopt; }

IoStatus LogReporter::test_start(const TestDescriptor&) { return std::nullopt; }

IoStatus LogReporter::long_running(const TestDescriptor&) { return std::nullopt; }

IoStatus LogReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                  const std::optional<Duration>& exec_time, std::string_view, const RunTally&) {
  return file_.write_all(log_line_for_result(desc, outcome, exec_time));
}

platform::Result<bool> LogReporter::run_finish(const RunTally& tally) { return tally.failed == 0; }

}  // namespace harness
