#pragma once
// Helpers for the report tests: descriptors and fixed event sequences driven like the run loop.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/core/time_limits.hpp"
#include "harness/report/reporter.hpp"
#include "harness/term/string_terminal.hpp"

namespace harness::fixtures {

inline TestDescriptor make_case(std::string name, TestKind kind = TestKind::integration) {
  TestDescriptor desc;
  desc.name = std::move(name);
  desc.test_kind = kind;
  return desc;
}

inline TestDescriptor make_ignored(std::string name, std::optional<std::string> message) {
  TestDescriptor desc = make_case(std::move(name));
  desc.ignore = true;
  desc.ignore_message = std::move(message);
  return desc;
}

inline TestOutcome outcome(TestOutcome::Kind kind, std::string message = {}) {
  TestOutcome out;
  out.kind = kind;
  out.message = std::move(message);
  return out;
}

inline TestOutcome bench_outcome(double median, double deviation, double sum, std::uint64_t mb = 0) {
  TestOutcome out;
  out.kind = TestOutcome::bench_result;
  out.bench = BenchSamples{median, deviation, sum, mb};
  return out;
}

// The record of a finished case, as the run loop hands it to the reporter.
inline FinishedCase finished(TestDescriptor desc, TestOutcome out, std::optional<Duration> time = std::nullopt,
                             std::string output = {}) {
  FinishedCase record;
  record.desc = std::move(desc);
  record.outcome = std::move(out);
  record.exec_time = time;
  // A case with a shown time ran that long; the others ran too briefly to matter.
  record.wall_time = time.value_or(Duration{});
  record.output = std::move(output);
  return record;
}

// Drives a reporter as the run loop does: the reporter sees the tally before each result, then the tally
// records it. The first I/O error is kept and every later call is skipped, as the run loop stops there.
class Driver {
 public:
  explicit Driver(Reporter& reporter, bool show_output = false) : reporter_(reporter) {
    tally.show_output = show_output;
  }

  void start(std::size_t count, std::optional<std::uint64_t> seed = std::nullopt, std::size_t filtered_out = 0) {
    tally.filtered_out = filtered_out;
    call([&] { return reporter_.run_start(count, seed); });
    tally.total = count;
  }
  void begin(const TestDescriptor& desc) {
    call([&] { return reporter_.test_start(desc); });
  }
  void notice(const TestDescriptor& desc) {
    call([&] { return reporter_.long_running(desc); });
  }
  void result(const TestDescriptor& desc, const TestOutcome& out, std::optional<Duration> time = std::nullopt,
              std::string output = {}) {
    FinishedCase record = finished(desc, out, time, std::move(output));
    call([&] { return reporter_.test_result(record, tally); });
    if (!error) tally.record(std::move(record.desc), record.outcome, std::move(record.output));
  }
  // The run's verdict, or nothing when an error came up.
  std::optional<bool> finish(std::optional<Duration> elapsed = std::nullopt) {
    if (error) return std::nullopt;
    tally.elapsed = elapsed;
    auto res = reporter_.run_finish(tally);
    if (!res) {
      error = res.error();
      return std::nullopt;
    }
    return res.value();
  }

  RunTally tally;
  platform::Status error;

 private:
  template <class F>
  void call(F&& f) {
    if (!error) error = f();
  }

  Reporter& reporter_;
};

// The descriptors of the mixed run below.
struct MixedCases {
  TestDescriptor parse = make_case("parse::accepts_empty", TestKind::unit);
  TestDescriptor write = make_case("write::rejects_full_disk", TestKind::unit);
  TestDescriptor io = make_case("io_reports_code", TestKind::integration);
  TestDescriptor slow = make_ignored("slow_case", "takes an hour");
  TestDescriptor net = make_case("net/doc.md - times out (line 4)", TestKind::doc);
};

// Five cases, one filtered out: a pass that printed, a failure that printed "abc\n", a failure with a
// message and no output, an ignored case with a message, and a time-limit failure that printed. With
// `timed`, each case that ran carries an execution time; with `notice`, the third case gets the
// long-running notice.
inline std::optional<bool> drive_mixed_run(Driver& d, bool timed, bool notice,
                                           std::optional<std::uint64_t> seed = std::nullopt) {
  const MixedCases c;
  auto time = [&](std::uint64_t s, std::uint32_t ns) { return timed ? std::optional(Duration{s, ns}) : std::nullopt; };
  d.start(5, seed, 1);
  d.begin(c.parse);
  d.result(c.parse, outcome(TestOutcome::ok), time(0, 12'300'000), "checked\n");
  d.begin(c.write);
  d.result(c.write, outcome(TestOutcome::failed), time(0, 500'000'000), "abc\n");
  d.begin(c.io);
  if (notice) d.notice(c.io);
  d.result(c.io, outcome(TestOutcome::failed_with_message, "boom \"quoted\""), time(1, 500'000'000));
  d.begin(c.slow);
  d.result(c.slow, outcome(TestOutcome::ignored));
  d.begin(c.net);
  d.result(c.net, outcome(TestOutcome::time_limit_exceeded), time(2, 0), "late\n");
  return d.finish(Duration{3, 456'789'000});
}

// Two measured benchmarks, names filled out to 16 (the longest is 16 bytes long).
inline std::optional<bool> drive_bench_run(Driver& d) {
  TestDescriptor sort = make_case("bench_sort", TestKind::unit);
  TestDescriptor parse = make_case("bench_parse_long", TestKind::unknown);
  sort.name_padded = parse.name_padded = true;
  d.start(2);
  d.begin(sort);
  d.result(sort, bench_outcome(1234567.891, 12.5, 9876543.21));
  d.begin(parse);
  d.result(parse, bench_outcome(1000, 1000000.5, 0.5, 42));
  return d.finish(Duration{0, 4'000'000});
}

// The three cases of the intake suite, in listing order.
inline std::vector<TestDescriptor> suite_cases() {
  return {make_case("message_file_body_accepted"), make_case("positional_mangled_body_rejected"),
          make_case("stdin_body_accepted")};
}

// The suite's cases with source positions, as a listing from a built program shows them.
inline std::vector<TestDescriptor> positioned_suite_cases() {
  auto cases = suite_cases();
  for (TestDescriptor& c : cases) {
    c.source_path = "tests\\pellimo\\main.cpp";
    c.start_line = 10;
    c.start_col = 1;
    c.end_line = 12;
    c.end_col = 2;
  }
  return cases;
}

// The time limits of the pretty reports' goldens: the defaults of each kind.
inline TimeLimits default_limits() {
  TimeLimits limits;
  limits.unit = {Duration::from_millis(50), Duration::from_millis(100)};
  limits.integration = {Duration::from_millis(500), Duration::from_millis(1000)};
  limits.doc = {Duration::from_millis(500), Duration::from_millis(1000)};
  return limits;
}

// Lists `cases` as the listing does ("test" for every entry).
inline platform::Status drive_listing(Reporter& reporter, const std::vector<TestDescriptor>& cases) {
  ListingTally tally;
  if (auto err = reporter.discovery_start()) return err;
  for (const TestDescriptor& desc : cases) {
    ++tally.tests;
    if (desc.ignore) ++tally.ignored;
    if (auto err = reporter.test_discovered(desc, "test")) return err;
  }
  return reporter.discovery_finish(tally);
}

}  // namespace harness::fixtures
