/*
 * Collects finished cases and turns them into one JUnit XML document at the end of the run. The
 * declaration goes out at the start, but the opening tags carry totals, so results are copied and
 * held until `run_finish` has counted them. That call builds the case elements and the sums in a
 * single pass, puts the suite tags around them, writes the text and closes the sink. A sink error
 * is returned at once, and the steps after it are skipped.
 */
#include "harness/report/ci_xml.hpp"

#include <string_view>
#include <utility>

#include "harness/report/format_number.hpp"
#include "harness/report/junit.hpp"
#include "harness/text/escape.hpp"

namespace harness {
namespace {

// The leading blank lets calls be chained straight after a tag name or another attribute.
std::string ci_attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xml_attribute_escape(value) + "\"";
}

// The first line of `text` that holds more than blanks, without its line end; empty when there is none.
std::string_view first_text_line(std::string_view text) {
  // Each pass cuts one line off the front. For "\n  \r\nboom\r\nmore" the empty and the blank line
  // are passed over and "boom" is returned without its CR.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) return line;
    // A blank last line without a line end must stop the loop here: npos + 1 wraps to 0, nothing
    // would be removed, and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// The failure's text: everything the case wrote (its panic report among it), then the outcome's own
// note, as the console report shows them.
std::string failure_report(const FinishedCase& record) {
  std::string text = record.output;
  if (record.outcome.kind == TestOutcome::failed_with_message) {
    // Output that stops in mid-line gets a line end first, so the note starts on its own line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += "note: " + record.outcome.message + "\n";
  }
  return text;
}

}  // namespace

// Falls through from the most specific text to the least, and blank text counts as none, so the
// message is never empty.
std::string ci_failure_message(const FinishedCase& record) {
  if (record.failure_text) {
    if (auto line = first_text_line(*record.failure_text); !line.empty()) return std::string(line);
  }
  if (auto line = first_text_line(record.outcome.message); !line.empty()) return std::string(line);
  if (record.outcome.kind == TestOutcome::time_limit_exceeded) return "time limit exceeded";
  return record.failure_text ? "the case failed" : "the case failed with a value that is not text";
}

CiXmlReporter::CiXmlReporter(std::unique_ptr<Sink> sink, std::string suite_name)
    : sink_(std::move(sink)), suite_name_(std::move(suite_name)) {}

IoStatus CiXmlReporter::write(const std::string& text) {
  if (auto err = sink_->write(text)) return err;
  return sink_->flush();
}

IoStatus CiXmlReporter::run_start(std::size_t, std::optional<std::uint64_t>) {
  return write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

IoStatus CiXmlReporter::test_result(const FinishedCase& record, const RunTally&) {
  // A copy is kept, as the record is needed again after this call.
  results_.push_back(record);
  return std::nullopt;
}

platform::Result<bool> CiXmlReporter::run_finish(const RunTally& tally) {
  std::size_t failures = 0;
  std::size_t skipped = 0;
  Duration total{};
  std::string cases;
  for (const FinishedCase& record : results_) {
    // The seconds take the carry before the nanoseconds are reduced, since both lines read the old
    // `total.nanos`. With 700,000,000 held and 600,000,000 added, one second is carried and
    // 300,000,000 stay.
    total.secs += record.wall_time.secs + (total.nanos + record.wall_time.nanos) / 1'000'000'000;
    total.nanos = (total.nanos + record.wall_time.nanos) % 1'000'000'000;
    const auto [class_name, test_name] = junit_names(record.desc);
    const bool bench = record.outcome.kind == TestOutcome::bench_result;
    cases += "  <testcase" + ci_attribute("classname", bench ? "benchmark::" + class_name : class_name) +
             ci_attribute("name", test_name) + ci_attribute("time", format_seconds(record.wall_time));
    std::string body;
    if (record.outcome.is_failure()) {
      ++failures;
      const bool timeout = record.outcome.kind == TestOutcome::time_limit_exceeded;
      body += "    <failure" + ci_attribute("message", ci_failure_message(record)) +
              ci_attribute("type", timeout ? "timeout" : "failure") + ">" + cdata_of(failure_report(record)) +
              "</failure>\n";
    } else if (record.outcome.kind == TestOutcome::ignored) {
      ++skipped;
      body += "    <skipped";
      if (record.desc.ignore_message) body += ci_attribute("message", *record.desc.ignore_message);
      body += "/>\n";
      if (!record.output.empty()) body += "    <system-out>" + cdata_of(record.output) + "</system-out>\n";
    } else if (!record.output.empty()) {
      body += "    <system-out>" + cdata_of(record.output) + "</system-out>\n";
    }
    // A case with nothing to say closes its own tag; otherwise the body goes between a start and
    // an end tag.
    cases += body.empty() ? "/>\n" : ">\n" + body + "  </testcase>\n";
  }
  // Every kind of failure, timeouts included, is counted under failures, so errors is a fixed 0.
  // The time is the run's elapsed time if the tally has it, else the sum of the cases' times.
  const std::string counts = ci_attribute("tests", std::to_string(results_.size())) +
                             ci_attribute("failures", std::to_string(failures)) + ci_attribute("errors", "0") +
                             ci_attribute("skipped", std::to_string(skipped)) +
                             ci_attribute("time", format_seconds(tally.elapsed.value_or(total)));
  std::string doc = "<testsuites" + ci_attribute("name", suite_name_) + counts + ">\n";
  doc += " <testsuite" + ci_attribute("name", suite_name_) + counts + ">\n";
  doc += cases;
  doc += " </testsuite>\n</testsuites>\n";
  // The results are dropped before writing, so they are gone even if the write fails.
  results_.clear();

  if (auto err = write(doc)) return *err;
  // The document is complete: a file written whole appears now.
  if (auto err = sink_->close()) return *err;
  // The verdict comes from the tally, not from the failures counted above.
  return tally.failed == 0;
}

}  // namespace harness
