#pragma once
// JunitReporter: the JUnit XML document of a run, written as one line at the run's end.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/report/reporter.hpp"
#include "harness/term/sink.hpp"

namespace harness {

// The class name of a `unit` case whose name has no "::": the top level of the program.
inline constexpr std::string_view kTopLevelClass = "main";
// The class name of a `doc` case whose name does not split into exactly two parts at " - ".
inline constexpr std::string_view kUnsplitDocClass = "doc";

// (class name, test name) of a case, by its kind: `unit` splits at the last "::" (kTopLevelClass when
// there is none); `doc` splits "<class> - <test>" and trims both (kUnsplitDocClass and the whole name when
// the name does not have exactly two parts); `integration` and `unknown` use the kind as class.
std::pair<std::string, std::string> junit_names(const TestDescriptor& desc);

// Writes the declaration at the run start, keeps every result, and writes the rest of the document in
// one write at the run finish. Listings never come here (the listing of this format is the pretty one).
class JunitReporter final : public QuietReporter {
 public:
  explicit JunitReporter(std::unique_ptr<Sink> sink);

  IoStatus run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_result(const FinishedCase& record, const RunTally& tally) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  struct StoredResult {
    TestDescriptor desc;
    TestOutcome outcome;
    Duration time;  // zero when none was measured
    std::string output;
  };

  IoStatus write(const std::string& text);

  std::unique_ptr<Sink> sink_;
  std::vector<StoredResult> results_;
};

}  // namespace harness
