#pragma once
// CiXmlReporter: the JUnit XML document a test runner collects (XML_OUTPUT_FILE), made for CI viewers.
// Unlike the `--format junit` form it carries each case's real time, a one-line failure message with
// the case's whole report as the failure's text, and a skipped element with its reason.

#include <memory>
#include <string>
#include <vector>

#include "harness/report/reporter.hpp"
#include "harness/term/sink.hpp"

namespace harness {

// The first line of a failed case's report that a viewer shows beside its name: the first non-empty
// line of the failure's own text, else of the outcome's message, else what kind of failure it was.
std::string ci_failure_message(const FinishedCase& record);

// Writes the declaration at the run start, keeps every result, and writes the rest of the document at
// the run finish, then closes the sink (a file written whole appears then). The suite is named
// `suite_name`; its counts are of the cases this process ran (a shard's own), nothing else.
class CiXmlReporter final : public QuietReporter {
 public:
  CiXmlReporter(std::unique_ptr<Sink> sink, std::string suite_name);

  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  IoStatus write(const std::string& text);

  std::unique_ptr<Sink> sink_;
  std::string suite_name_;
  std::vector<FinishedCase> results_;
};

}  // namespace harness
