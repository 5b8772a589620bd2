/*
 * Collects the results of a run and writes them as one JUnit XML document at its end. The start of
 * the run writes only the XML declaration; each result is then stored, and the finish turns the
 * stored results into elements, writes them and closes the sink. Run start must therefore come
 * first and run finish last. The totals come from the caller's tally, not from the stored results.
 */
#include "harness/report/junit.hpp"

#include "harness/report/format_number.hpp"
#include "harness/text/escape.hpp"
#include "harness/text/utf8.hpp"

namespace harness {
namespace {

// Returns at least one part: "a::b" gives "a" and "b", text without the separator comes back
// whole, and neighbouring separators give empty parts. The parts are views into the given text,
// which must outlive them. The separator must not be empty, or the loop would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // A non-space character exists at this point, so the search from the end cannot fail.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::pair<std::string, std::string> junit_names(const TestDescriptor& desc) {
  switch (desc.test_kind) {
    case TestKind::unit: {
      const auto parts = split(desc.name, "::");
      // Without "::" there is no module to use as the class. Otherwise the last part is the test
      // name and the rest is joined again: "a::b::c" gives class "a::b" and name "c".
      if (parts.size() == 1) return {std::string(kTopLevelClass), desc.name};
      std::string class_name(parts.front());
      for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        class_name += "::";
        class_name += parts[i];
      }
      return {class_name, std::string(parts.back())};
    }
    case TestKind::doc: {
      const auto parts = split(desc.name, " - ");
      // Only a name with exactly one " - " is divided: "net/doc.md - times out" gives class
      // "net/doc.md" and name "times out". With none or several the split would be ambiguous, so
      // the name stays whole.
      if (parts.size() != 2) return {std::string(kUnsplitDocClass), desc.name};
      return {std::string(trim(parts[0])), std::string(trim(parts[1]))};
    }
    case TestKind::integration:
      return {"integration", desc.name};
    case TestKind::unknown:
      break;
  }
  return {"unknown", desc.name};
}

JunitReporter::JunitReporter(std::unique_ptr<Sink> sink) : sink_(std::move(sink)) {}

IoStatus JunitReporter::write(const std::string& text) {
  if (auto err = sink_->write(text)) return err;
  return sink_->flush();
}

IoStatus JunitReporter::run_start(std::size_t, std::optional<std::uint64_t>) {
  // No line break follows, so the document from run_finish continues on the same line.
  return write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

IoStatus JunitReporter::test_result(const FinishedCase& record, const RunTally&) {
  // A case without a time is stored with a zero duration, since its element always carries a time
  // attribute. Nothing is written, so this step cannot report a sink error.
  results_.push_back({record.desc, record.outcome, record.exec_time.value_or(Duration{}), record.output});
  return std::nullopt;
}

namespace {

// The value is not escaped here. Callers must pass names and messages through xml_attribute_escape
// first; numbers and fixed words need none.
std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

std::string output_element(std::string_view output) {
  return "<system-out>" + cdata_of(output) + "</system-out>";
}

}  // namespace

platform::Result<bool> JunitReporter::run_finish(const RunTally& tally) {
  std::string doc = "<testsuites><testsuite" + attribute("name", "test") + attribute("package", "test") +
                    attribute("id", "0") + attribute("errors", "0") +
                    attribute("failures", std::to_string(tally.failed)) +
                    attribute("tests", std::to_string(tally.total)) +
                    attribute("skipped", std::to_string(tally.ignored)) + " >";

  for (const StoredResult& result : results_) {
    const auto [class_name, test_name] = junit_names(result.desc);
    const std::string names =
        attribute("classname", xml_attribute_escape(class_name)) + attribute("name", xml_attribute_escape(test_name));
    // The tag is left open so that each outcome can end it: "/>" for an empty element, ">" when
    // children follow.
    const std::string head = "<testcase" + names + attribute("time", format_seconds(result.time));
    switch (result.outcome.kind) {
      case TestOutcome::ok:
        if (tally.show_output && !result.output.empty()) {
          doc += head + ">" + output_element(result.output) + "</testcase>";
        } else {
          doc += head + "/>";
        }
        break;
      case TestOutcome::failed:
      case TestOutcome::failed_with_message:
        doc += head + ">";
        if (result.outcome.kind == TestOutcome::failed) {
          doc += "<failure" + attribute("type", "assert") + "/>";
        } else {
          doc += "<failure" + attribute("message", xml_attribute_escape(result.outcome.message)) +
                 attribute("type", "assert") + "/>";
        }
        // Output of a failed case is written even when show_output is off, unlike that of a
        // passing one.
        if (!result.output.empty()) doc += output_element(result.output);
        doc += "</testcase>";
        break;
      case TestOutcome::time_limit_exceeded:
        doc += head + "><failure" + attribute("type", "timeout") + "/></testcase>";
        break;
      // Ignored cases get no element; they show only in the skipped count of the suite.
      case TestOutcome::ignored:
        break;
      case TestOutcome::bench_result:
        // Does not use the shared head, because the class gets a "benchmark::" prefix and the time
        // comes from the measured sum instead of the stored duration.
        doc += "<testcase" + attribute("classname", "benchmark::" + xml_attribute_escape(class_name)) +
               attribute("name", xml_attribute_escape(test_name)) +
               attribute("time", format_real(result.outcome.bench.sum)) + " />";
        break;
    }
  }
  doc += "<system-out/><system-err/></testsuite></testsuites>\n";
  // Cleared before the write, so the results are dropped even if it fails and cannot turn up in a
  // later document.
  results_.clear();

  // A failed write returns before the close, so an incomplete document is never closed as if it
  // were finished.
  if (auto err = write(doc)) return *err;
  // The document is complete: a file written whole appears now.
  if (auto err = sink_->close()) return *err;
  return tally.failed == 0;
}

}  // namespace harness
