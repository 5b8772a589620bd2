/*
 * Writes a run as one console line per case, followed by sections of collected output and a
 * summary, and a listing as one line per entry with the counts at the end. A case's line is shared
 * between two events: with one case at a time test_start writes the name and test_result completes
 * the line, while with several at once test_result writes all of it. Both therefore have to read
 * multi_threaded the same way. Each write's error is returned at once, which leaves the rest of
 * that event unwritten.
 */
#include "harness/report/pretty.hpp"

#include <string>
#include <utility>

#include "harness/core/show.hpp"
#include "harness/report/console_format.hpp"

namespace harness {

// out_ is declared before settings_, so it is initialised first and reads use_colour before
// settings is moved from.
PrettyReporter::PrettyReporter(std::unique_ptr<Terminal> sink, PrettySettings settings)
    : out_(std::move(sink), settings.use_colour), settings_(std::move(settings)) {}

IoStatus PrettyReporter::discovery_start() { return std::nullopt; }

IoStatus PrettyReporter::test_discovered(const TestDescriptor& desc, std::string_view kind_word) {
  return out_.write_plain(listing_line(desc, kind_word));
}

IoStatus PrettyReporter::discovery_finish(const ListingTally& tally) {
  // The empty line separates the entries from the counts; an empty listing consists of the counts
  // alone.
  if (tally.tests != 0 || tally.benchmarks != 0) {
    if (auto err = out_.write_plain("\n")) return err;
  }
  return out_.write_plain(count_phrase(tally.tests, "test") + ", " + count_phrase(tally.benchmarks, "benchmark") +
                          "\n");
}

IoStatus PrettyReporter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
  return out_.write_plain(run_start_line(count, shuffle_seed));
}

IoStatus PrettyReporter::test_start(const TestDescriptor& desc) {
  // Alone on the screen, the name shows which case a hanging run waits for; with several cases at once
  // it would be followed by another case's result, so it comes with the result instead.
  if (settings_.multi_threaded) return std::nullopt;
  // The line is left open here; test_result adds the outcome and the line feed.
  return out_.write_plain(name_prefix(desc, settings_.name_width));
}

IoStatus PrettyReporter::long_running(const TestDescriptor& desc) {
  return out_.write_plain(long_running_line(desc));
}

namespace {

// How a result line names its outcome: a word in its colour, then (for a benchmark) plain figures.
struct OutcomeText {
  std::string word;
  unsigned colour;
  std::string plain_tail;
};

// Both write paths of test_result take their wording from here, so the text is the same with and
// without colours. A failure message is not part of the line: both failed kinds give the same
// word.
OutcomeText outcome_text(const TestDescriptor& desc, const TestOutcome& outcome) {
  switch (outcome.kind) {
    case TestOutcome::ok:
      return {"ok", kGreen, {}};
    case TestOutcome::failed:
    case TestOutcome::failed_with_message:
      return {"FAILED", kRed, {}};
    case TestOutcome::ignored:
      if (desc.ignore_message) return {"ignored, " + escape_controls(*desc.ignore_message), kYellow, {}};
      return {"ignored", kYellow, {}};
    case TestOutcome::time_limit_exceeded:
      return {"FAILED (time limit exceeded)", kRed, {}};
    case TestOutcome::bench_result:
      return {"bench", kCyan, ": " + bench_summary(outcome.bench)};
  }
  // Reached only if kind matches none of the cases above; the word is then empty.
  return {};
}

}  // namespace

IoStatus PrettyReporter::write_outcome(const TestDescriptor& desc, const TestOutcome& outcome) {
  const OutcomeText text = outcome_text(desc, outcome);
  if (auto err = out_.write_coloured(text.word, text.colour)) return err;
  if (text.plain_tail.empty()) return std::nullopt;
  return out_.write_plain(text.plain_tail);
}

// Writes nothing unless time limits are set and the case was measured. The limits themselves
// affect only the colour, chosen by the kind of test.
IoStatus PrettyReporter::write_time(const TestDescriptor& desc, const std::optional<Duration>& exec_time) {
  if (!settings_.time_limits || !exec_time) return std::nullopt;
  const std::string text = time_annotation(*exec_time);
  if (out_.colours_on()) {
    // The critical limit is tested first, so a time that meets both conditions is shown in red.
    if (is_critical(*settings_.time_limits, desc.test_kind, *exec_time)) return out_.write_coloured(text, kRed);
    if (is_warn(*settings_.time_limits, desc.test_kind, *exec_time)) return out_.write_coloured(text, kYellow);
  }
  return out_.write_plain(text);
}

// The two branches put the same pieces in the same order: name if still due, word, benchmark
// figures, time, line feed. A change to one has to be made in the other as well. A passing case
// run alone without colours or time limits adds just "ok" and a line feed here.
IoStatus PrettyReporter::test_result(const FinishedCase& record, const RunTally&) {
  const TestDescriptor& desc = record.desc;
  const TestOutcome& outcome = record.outcome;
  const std::optional<Duration>& exec_time = record.exec_time;
  // Without colours the line goes out in one write, rather than a system call per piece.
  if (!out_.colours_on()) {
    std::string line = settings_.multi_threaded ? name_prefix(desc, settings_.name_width) : std::string();
    const OutcomeText text = outcome_text(desc, outcome);
    line += text.word;
    line += text.plain_tail;
    if (settings_.time_limits && exec_time) line += time_annotation(*exec_time);
    line += '\n';
    return out_.write_plain(line);
  }
  if (settings_.multi_threaded) {
    if (auto err = out_.write_plain(name_prefix(desc, settings_.name_width))) return err;
  }
  if (auto err = write_outcome(desc, outcome)) return err;
  if (auto err = write_time(desc, exec_time)) return err;
  return out_.write_plain("\n");
}

// The order is successes on request, then failures, then cases over their time limit, and the
// summary last. An I/O error is returned in place of the answer, so false means that cases failed,
// not that writing did.
platform::Result<bool> PrettyReporter::run_finish(const RunTally& tally) {
  if (tally.show_output) {
    if (auto err = write_results_section(out_, "successes", tally.successes)) return *err;
  }
  if (tally.failed != 0) {
    // Either kind of failure can occur without the other, so each heading is written only when its
    // list has entries.
    if (!tally.failures.empty()) {
      if (auto err = write_results_section(out_, "failures", tally.failures)) return *err;
    }
    if (!tally.time_failures.empty()) {
      if (auto err = write_results_section(out_, "failures (time limit exceeded)", tally.time_failures)) {
        return *err;
      }
    }
  }
  if (auto err = write_summary(out_, tally)) return *err;
  return tally.failed == 0;
}

}  // namespace harness
