/*
 * Turns report events into lines of JSON text and sends them to a sink as they happen. The event
 * methods join members made by the small builders and hand the result to write_event, which adds
 * the braces and line end. Counts and the show-output choice come in with the caller's tally, so
 * lines follow the order of the calls and nothing here checks that order. A sink error goes
 * straight back to the caller.
 */
#include "harness/report/json.hpp"

#include <utility>

#include "harness/report/format_number.hpp"
#include "harness/text/escape.hpp"
#include "harness/text/utf8.hpp"

namespace harness {

namespace {

// Builders for the members of one event; each member after the first is preceded by ", ".
std::string text_member(std::string_view key, std::string_view value) {
  // Only the value is escaped; keys must be plain literals. Use this builder for names, messages,
  // paths and output, which may hold quotes or line breaks.
  return "\"" + std::string(key) + "\": \"" + json_escape(value) + "\"";
}
// Does no escaping, so it suits fixed words only. A value with a quote in it would break the line.
std::string word_member(std::string_view key, std::string_view word) {
  return "\"" + std::string(key) + "\": \"" + std::string(word) + "\"";
}
// The value goes in without quotes and must already be valid JSON, such as true or a formatted
// number.
std::string raw_member(std::string_view key, std::string_view value) {
  return "\"" + std::string(key) + "\": " + std::string(value);
}
std::string number_member(std::string_view key, std::uint64_t value) {
  return raw_member(key, std::to_string(value));
}

// A plain failure, a failure with a message and an exceeded time limit all become "failed";
// test_result adds what tells them apart. Benchmark results never get here, because test_result
// returns earlier for them.
const char* event_word(TestOutcome::Kind kind) {
  switch (kind) {
    case TestOutcome::ok: return "ok";
    case TestOutcome::ignored: return "ignored";
    default: return "failed";
  }
}

}  // namespace

JsonReporter::JsonReporter(std::unique_ptr<Sink> sink) : sink_(std::move(sink)) {}

IoStatus JsonReporter::write_event(const std::string& members) {
  // A failed write skips the flush. The flush after each event lets a reader follow the run live.
  if (auto err = sink_->write("{ " + members + " }\n")) return err;
  return sink_->flush();
}

IoStatus JsonReporter::discovery_start() {
  return write_event(word_member("type", "suite") + ", " + word_member("event", "discovery"));
}

IoStatus JsonReporter::test_discovered(const TestDescriptor& desc, std::string_view kind_word) {
  return write_event(word_member("type", kind_word) + ", " + word_member("event", "discovered") + ", " +
                     text_member("name", desc.name) + ", " + raw_member("ignore", desc.ignore ? "true" : "false") +
                     ", " + text_member("ignore_message", desc.ignore_message.value_or("")) + ", " +
                     text_member("source_path", desc.source_path) + ", " +
                     number_member("start_line", desc.start_line) + ", " +
                     number_member("start_col", desc.start_col) + ", " + number_member("end_line", desc.end_line) +
                     ", " + number_member("end_col", desc.end_col));
}

IoStatus JsonReporter::discovery_finish(const ListingTally& tally) {
  return write_event(word_member("type", "suite") + ", " + word_member("event", "completed") + ", " +
                     number_member("tests", tally.tests) + ", " + number_member("benchmarks", tally.benchmarks) +
                     ", " + number_member("total", tally.tests + tally.benchmarks) + ", " +
                     number_member("ignored", tally.ignored));
}

IoStatus JsonReporter::run_start(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
  std::string members = word_member("type", "suite") + ", " + word_member("event", "started") + ", " +
                        number_member("test_count", count);
  // The seed appears only when one was given, so its absence differs from a seed of 0.
  if (shuffle_seed) members += ", " + number_member("shuffle_seed", *shuffle_seed);
  return write_event(members);
}

IoStatus JsonReporter::test_start(const TestDescriptor& desc) {
  return write_event(word_member("type", "test") + ", " + word_member("event", "started") + ", " +
                     text_member("name", desc.name));
}

// Reports a case that is taking long, not its outcome. A case that breaks its time limit is
// reported by test_result as failed, with a reason.
IoStatus JsonReporter::long_running(const TestDescriptor& desc) {
  return write_event(word_member("type", "test") + ", " + word_member("event", "timeout") + ", " +
                     text_member("name", desc.name));
}

IoStatus JsonReporter::test_result(const FinishedCase& record, const RunTally& tally) {
  const TestDescriptor& desc = record.desc;
  const TestOutcome& outcome = record.outcome;
  const std::string& output = record.output;
  // Benchmarks have their own shape, with no event, time or output, so they leave before the
  // members of ordinary tests are built.
  if (outcome.kind == TestOutcome::bench_result) {
    std::string members = word_member("type", "bench") + ", " + text_member("name", desc.name) + ", " +
                          raw_member("median", format_real(outcome.bench.median)) + ", " +
                          raw_member("deviation", format_real(outcome.bench.deviation));
    // A throughput of zero counts as not measured and is left out.
    if (outcome.bench.mb_per_second != 0) members += ", " + number_member("mib_per_second", outcome.bench.mb_per_second);
    return write_event(members);
  }

  std::string members = word_member("type", "test") + ", " + text_member("name", desc.name) + ", " +
                        word_member("event", event_word(outcome.kind));
  if (record.exec_time) members += ", " + raw_member("exec_time", format_seconds(*record.exec_time));
  // Output of a passing case needs show_output; for every other outcome it is included whenever
  // there is some. The bytes can be anything a case printed, so they are decoded to valid text
  // before escaping.
  if (!output.empty() && (tally.show_output || outcome.kind != TestOutcome::ok)) {
    members += ", " + text_member("stdout", decode_lossy(output));
  }
  // At most one of these applies. A plain failure adds nothing, and an ignored case adds a message
  // only if it has one.
  if (outcome.kind == TestOutcome::failed_with_message) {
    members += ", " + text_member("message", outcome.message);
  } else if (outcome.kind == TestOutcome::ignored && desc.ignore_message) {
    members += ", " + text_member("message", *desc.ignore_message);
  } else if (outcome.kind == TestOutcome::time_limit_exceeded) {
    members += ", " + word_member("reason", "time limit exceeded");
  }
  return write_event(members);
}

platform::Result<bool> JsonReporter::run_finish(const RunTally& tally) {
  std::string members = word_member("type", "suite") + ", " +
                        word_member("event", tally.failed == 0 ? "ok" : "failed") + ", " +
                        number_member("passed", tally.passed) + ", " + number_member("failed", tally.failed) + ", " +
                        number_member("ignored", tally.ignored) + ", " + number_member("measured", tally.measured) +
                        ", " + number_member("filtered_out", tally.filtered_out);
  if (tally.elapsed) members += ", " + raw_member("exec_time", format_seconds(*tally.elapsed));
  if (auto err = write_event(members)) return *err;
  return tally.failed == 0;
}

}  // namespace harness
