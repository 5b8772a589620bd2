// Every report form against its golden files: one row per (form, scenario, golden file).
//
// A golden file that is missing fails its row. To rewrite the goldens on purpose after a deliberate
// change of a report's bytes, run the report tests with UPDATE_GOLDENS=1 set in the environment
// (e.g. `UPDATE_GOLDENS=1 ctest --test-dir build -R Golden`) and review the diff before committing.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "harness/report/json.hpp"
#include "harness/report/junit.hpp"
#include "harness/report/pretty.hpp"
#include "harness/report/terse.hpp"
#include "harness/report/test_support.hpp"
#include "platform/env.hpp"

namespace harness {
namespace {

using fixtures::Driver;

using MakeReporter = std::function<std::unique_ptr<Reporter>(std::unique_ptr<Terminal>)>;
// Drives a reporter through one scenario; the answer of the run finish, or nullopt for a listing.
using Scenario = std::function<std::optional<bool>(Reporter&)>;

std::optional<bool> mixed_serial(Reporter& r) {
  Driver d(r);
  return fixtures::drive_mixed_run(d, /*timed=*/false, /*notice=*/false);
}
std::optional<bool> mixed_timed(Reporter& r) {
  Driver d(r);
  return fixtures::drive_mixed_run(d, /*timed=*/true, /*notice=*/true);
}
std::optional<bool> mixed_timed_seeded(Reporter& r) {
  Driver d(r);
  return fixtures::drive_mixed_run(d, /*timed=*/true, /*notice=*/true, 42);
}
std::optional<bool> mixed_parallel_shown(Reporter& r) {
  Driver d(r, /*show_output=*/true);
  return fixtures::drive_mixed_run(d, /*timed=*/true, /*notice=*/true, 42);
}
std::optional<bool> benchmarks(Reporter& r) {
  Driver d(r);
  return fixtures::drive_bench_run(d);
}
std::optional<bool> listing(Reporter& r) {
  EXPECT_FALSE(fixtures::drive_listing(r, fixtures::suite_cases()));
  return std::nullopt;
}
std::optional<bool> positioned_listing(Reporter& r) {
  EXPECT_FALSE(fixtures::drive_listing(r, fixtures::positioned_suite_cases()));
  return std::nullopt;
}

template <class R, class... Settings>
MakeReporter form(Settings... settings) {
  return [=](std::unique_ptr<Terminal> sink) -> std::unique_ptr<Reporter> {
    return std::make_unique<R>(std::move(sink), settings...);
  };
}

struct GoldenRow {
  std::string form;
  std::string scenario;
  std::string golden;
  MakeReporter make;
  Scenario drive;
  std::optional<bool> success;  // what the run finish answers; nullopt for listings
};

const GoldenRow kRows[] = {
    {"pretty", "mixed run, serial", "pretty_mixed_serial.txt", form<PrettyReporter>(PrettySettings{}),
     mixed_serial, false},
    {"pretty", "mixed run, parallel, timed, seeded, output shown", "pretty_mixed_parallel.txt",
     form<PrettyReporter>(PrettySettings{false, true, 0, fixtures::default_limits()}), mixed_parallel_shown, false},
    {"pretty", "measured benchmarks", "pretty_bench.txt",
     form<PrettyReporter>(PrettySettings{false, false, 16, std::nullopt}), benchmarks, true},
    {"pretty", "listing of the suite", "pretty_listing_suite.txt", form<PrettyReporter>(PrettySettings{}), listing,
     std::nullopt},
    {"terse", "mixed run, timed", "terse_mixed.txt", form<TerseReporter>(TerseSettings{}), mixed_timed, false},
    {"terse", "measured benchmarks", "pretty_bench.txt", form<TerseReporter>(TerseSettings{false, false, 16}),
     benchmarks, true},
    {"json", "mixed run, timed, seeded", "json_mixed.txt", form<JsonReporter>(), mixed_timed_seeded, false},
    {"json", "measured benchmarks", "json_bench.txt", form<JsonReporter>(), benchmarks, true},
    {"json", "listing of the suite with positions", "json_listing_suite.txt", form<JsonReporter>(),
     positioned_listing, std::nullopt},
    {"junit", "mixed run, timed", "junit_mixed.xml", form<JunitReporter>(), mixed_timed, false},
    {"junit", "measured benchmarks", "junit_bench.xml", form<JunitReporter>(), benchmarks, true},
};

std::optional<std::string> read_golden(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Golden, EveryFormAndScenario) {
  const bool update = platform::get_env("UPDATE_GOLDENS").value_or("") == "1";
  for (const GoldenRow& row : kRows) {
    SCOPED_TRACE(row.form + ", " + row.scenario + ": " + row.golden);
    auto sink = std::make_unique<StringTerminal>();
    const auto record = sink->record();
    std::unique_ptr<Reporter> reporter = row.make(std::move(sink));
    EXPECT_EQ(row.drive(*reporter), row.success);

    const std::string path = std::string(REPORT_TESTDATA_DIR) + "/" + row.golden;
    if (update) {
      std::ofstream(path, std::ios::binary) << record->text;
      continue;
    }
    const std::optional<std::string> golden = read_golden(path);
    if (!golden) {
      ADD_FAILURE() << "golden file " << path << " is missing; run with UPDATE_GOLDENS=1 to write it";
      continue;
    }
    EXPECT_EQ(record->text, *golden);
  }
}

}  // namespace
}  // namespace harness
