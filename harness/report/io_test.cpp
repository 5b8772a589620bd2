// Write errors end every form at the failing piece and come back unchanged; colours are reset even then.
// Also the choice of form by the factory, and the whole stack of a run's reporters.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness/report/factory.hpp"
#include "harness/report/json.hpp"
#include "harness/report/junit.hpp"
#include "harness/report/pretty.hpp"
#include "harness/report/terse.hpp"
#include "harness/report/test_support.hpp"
#include "platform/fs.hpp"
#include "platform/thread.hpp"

namespace harness {
namespace {

using fixtures::Driver;
using fixtures::make_case;
using fixtures::outcome;

using MakeReporter = std::function<std::unique_ptr<Reporter>(std::unique_ptr<Terminal>)>;

// One reporter set-up under test. The name only labels failure messages, and make takes over the
// sink it is given, so a test must fetch the sink's record before calling it.
struct Form {
  const char* name;
  MakeReporter make;
};

// The console forms run with colour on, because the check that no colour is left set means
// something only when colours are used. The two pretty rows differ in the parallel flag, which
// changes when a case's name is written.
const Form kForms[] = {
    {"pretty", [](auto sink) { return std::make_unique<PrettyReporter>(std::move(sink), PrettySettings{true, false, 0, std::nullopt}); }},
    {"pretty parallel", [](auto sink) { return std::make_unique<PrettyReporter>(std::move(sink), PrettySettings{true, true, 0, std::nullopt}); }},
    {"terse", [](auto sink) { return std::make_unique<TerseReporter>(std::move(sink), TerseSettings{true, false, 0}); }},
    {"json", [](auto sink) { return std::make_unique<JsonReporter>(std::move(sink)); }},
    {"junit", [](auto sink) { return std::make_unique<JunitReporter>(std::move(sink)); }},
};

// Compares code, kind and message with the error the fake sink itself produces, so a reporter that
// wraps or replaces the error fails here. The ASSERT guards the dereferences below it; it leaves
// this helper only, not the calling test.
void expect_write_error(const platform::Status& status) {
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, StringTerminal::write_error().code);
  EXPECT_EQ(status->kind, platform::ErrorKind::storage_full);
  EXPECT_EQ(status->message, StringTerminal::write_error().message);
}

// For every write of a whole run, a sink that fails from that write on: the run stops with the error right
// there, nothing is written after it, and no colour is left set.
TEST(WriteErrors, EveryFormStopsAtTheFailingWrite) {
  for (const Form& form : kForms) {
    // The first pass runs without errors to learn how many writes this form makes. Its record is
    // fetched before the sink is moved away and stays readable after the reporter is gone.
    auto full_sink = std::make_unique<StringTerminal>(/*terminal=*/true);
    auto full = full_sink->record();
    {
      auto reporter = form.make(std::move(full_sink));
      Driver d(*reporter, /*show_output=*/true);
      fixtures::drive_mixed_run(d, true, true);
      ASSERT_FALSE(d.error) << form.name;
    }
    // The same scenario and flags are driven again, so write n here is write n of the full pass.
    // With three writes in the full pass, n takes 0, 1 and 2; n = 3 would never fail and so is not
    // tried.
    for (std::size_t n = 0; n < full->writes.size(); ++n) {
      auto sink = std::make_unique<StringTerminal>(/*terminal=*/true);
      sink->fail_writes_from(n);
      auto record = sink->record();
      auto reporter = form.make(std::move(sink));
      Driver d(*reporter, /*show_output=*/true);
      // An empty answer means the run never got a verdict, unlike false, which is a finished run
      // with failures.
      EXPECT_EQ(fixtures::drive_mixed_run(d, true, true), std::nullopt) << form.name << " " << n;
      expect_write_error(d.error);
      // Writes 0 to n-1 succeeded and were recorded. A larger count would mean the reporter kept
      // writing after the error.
      EXPECT_EQ(record->writes.size(), n) << form.name;
      EXPECT_FALSE(record->coloured) << form.name << " " << n;
    }
  }
}

TEST(WriteErrors, ListingStopsAtTheFailingWrite) {
  for (ReportFormat format : {ReportFormat::pretty, ReportFormat::terse, ReportFormat::json}) {
    // The bound of three keeps every n within the writes each of these forms makes for the suite,
    // so an error is expected in each round. The junit format is absent here; its listing has the
    // same text as the pretty one, as ListingReporters checks.
    for (std::size_t n = 0; n < 3; ++n) {
      auto sink = std::make_unique<StringTerminal>();
      sink->fail_writes_from(n);
      auto record = sink->record();
      auto reporter = make_listing_form(format, std::move(sink));
      expect_write_error(fixtures::drive_listing(*reporter, fixtures::suite_cases()));
      EXPECT_EQ(record->writes.size(), n);
    }
  }
}

// Colour changes do not count as writes, so they still reach the record while write 0 fails. The
// expected text therefore has the colour set and reset with the word "ok" missing between them.
TEST(WriteErrors, ColouredWriteResetsWhenTheTextFails) {
  auto sink = std::make_unique<StringTerminal>(/*terminal=*/true);
  sink->fail_writes_from(0);
  auto record = sink->record();
  ConsoleWriter out(std::move(sink), true);
  expect_write_error(out.write_coloured("ok", kGreen));
  EXPECT_EQ(record->text, "{fg:2}{reset}");
}

TEST(WriteErrors, ColourErrorEndsTheReport) {
  auto sink = std::make_unique<StringTerminal>(/*terminal=*/true);
  sink->fail_colours();
  auto record = sink->record();
  // With the parallel flag set, test_result writes the name itself, so no test_start is needed.
  // The plain "test c ... " gets out before the first colour change fails, and invalid_data tells
  // that error from the storage_full of a failed write.
  PrettyReporter reporter(std::move(sink), PrettySettings{true, true, 0, std::nullopt});
  RunTally tally;
  auto status = reporter.test_result(fixtures::finished(make_case("c"), outcome(TestOutcome::ok), std::nullopt, ""), tally);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, platform::ErrorKind::invalid_data);
  EXPECT_EQ(record->text, "test c ... ");
}

TEST(Factory, RunReporterByFormat) {
  RunOptions options;
  options.time_limits = TimeLimits{};
  RunReportSettings settings;
  settings.multi_threaded = true;
  // Changes the shared options and builds a form from them. The returned pointer is a temporary
  // that lives to the end of each EXPECT line, long enough for the cast to look at it.
  auto form_of = [&](ReportFormat format) {
    options.format = format;
    return make_run_form(options, settings, std::make_unique<StringTerminal>());
  };
  EXPECT_NE(dynamic_cast<PrettyReporter*>(form_of(ReportFormat::pretty).get()), nullptr);
  EXPECT_NE(dynamic_cast<TerseReporter*>(form_of(ReportFormat::terse).get()), nullptr);
  EXPECT_NE(dynamic_cast<JsonReporter*>(form_of(ReportFormat::json).get()), nullptr);
  EXPECT_NE(dynamic_cast<JunitReporter*>(form_of(ReportFormat::junit).get()), nullptr);
}

TEST(Factory, PrettyRunGetsSettingsAndTimeLimits) {
  RunOptions options;
  options.time_limits = TimeLimits{};  // all thresholds zero: every time is critical
  auto sink = std::make_unique<StringTerminal>(/*terminal=*/true);
  auto record = sink->record();
  TestDescriptor bench = make_case("b");
  bench.name_padded = true;
  RunReportSettings settings;
  settings.use_colour = settings.multi_threaded = true;
  // Width 3 pads "b" with two spaces, and the separator before the dots adds a third. The other
  // settings show in the same line: colour in the marks, and the parallel flag in the name
  // appearing once although both test_start and test_result are called.
  settings.name_width = 3;
  auto reporter = make_run_form(options, settings, std::move(sink));
  RunTally tally;
  ASSERT_FALSE(reporter->test_start(bench));
  // One million nanoseconds is 0.001s, which is over the zero threshold and so gets the critical
  // colour, {fg:1}.
  ASSERT_FALSE(reporter->test_result(fixtures::finished(bench, outcome(TestOutcome::ok), Duration{0, 1'000'000}, ""), tally));
  EXPECT_EQ(record->text, "test b   ... {fg:2}ok{reset}{fg:1} <0.001s>{reset}\n");
}

TEST(Factory, ListingReporters) {
  const std::string lines =
      "message_file_body_accepted: test\npositional_mangled_body_rejected: test\nstdin_body_accepted: test\n";
  // Pretty and junit share one listing with a closing count, while terse prints the bare lines.
  // The sinks are terminals, yet the expected text holds no colour marks.
  const std::pair<ReportFormat, std::string> cases[] = {
      {ReportFormat::pretty, lines + "\n3 tests, 0 benchmarks\n"},
      {ReportFormat::junit, lines + "\n3 tests, 0 benchmarks\n"},
      {ReportFormat::terse, lines},
  };
  for (const auto& [format, text] : cases) {
    auto sink = std::make_unique<StringTerminal>(/*terminal=*/true);
    auto record = sink->record();
    auto reporter = make_listing_form(format, std::move(sink));
    ASSERT_FALSE(fixtures::drive_listing(*reporter, fixtures::suite_cases()));
    EXPECT_EQ(record->text, text);
  }
  auto json = make_listing_form(ReportFormat::json, std::make_unique<StringTerminal>());
  EXPECT_NE(dynamic_cast<JsonReporter*>(json.get()), nullptr);

  // Never coloured, single-threaded, no filled-out names, no times.
  auto sink = std::make_unique<StringTerminal>(/*terminal=*/true);
  auto record = sink->record();
  auto pretty = make_listing_form(ReportFormat::pretty, std::move(sink));
  // The name is marked as padded and a time of one second is passed in, so the bare line below
  // proves that the listing form ignores both.
  TestDescriptor bench = make_case("b");
  bench.name_padded = true;
  RunTally tally;
  ASSERT_FALSE(pretty->test_start(bench));
  ASSERT_FALSE(pretty->test_result(fixtures::finished(bench, outcome(TestOutcome::ok), Duration{1, 0}, ""), tally));
  EXPECT_EQ(record->text, "test b ... ok\n");
}

// Turns a read error into marker text, so callers can compare contents directly without handling a
// result.
std::string file_text(const std::string& path) {
  auto text = platform::read_file(path);
  return text ? text.value() : "<unreadable>";
}

// The whole stack of a run: the form on the screen, the CI document in the XML output file and the
// log file, each as the reporter alone writes it.
TEST(Factory, TheRunStackFeedsTheScreenTheXmlFileAndTheLog) {
  auto dir = platform::temp_dir();
  ASSERT_TRUE(dir);
  // The thread id in the base name keeps these files apart from those of tests running at the same
  // time in other threads.
  const std::string base = platform::join_path(dir.value(), "io_test_stack_" + std::to_string(platform::current_thread_id()));
  RunOptions options;
  options.format = ReportFormat::terse;
  options.log_path = base + ".log";
  RunReportSettings settings;
  settings.xml_output_file = base + ".xml";
  auto sink = std::make_unique<StringTerminal>();
  auto screen = sink->record();
  auto reporter = make_run_reporters(options, settings, std::move(sink));
  ASSERT_TRUE(reporter);
  Driver d(*reporter.value());
  // False is the expected verdict, since the mixed run contains failing cases. The timed and
  // notice flags must match those used for the terse golden file, which is compared below.
  EXPECT_EQ(fixtures::drive_mixed_run(d, /*timed=*/true, /*notice=*/true), false);
  // Destroys the whole stack before the files are read, so nothing is still held open or
  // unwritten. The driver refers to the destroyed reporter and must not be used after this; the
  // screen record remains valid.
  reporter.value().reset();

  const std::string testdata = REPORT_TESTDATA_DIR;
  EXPECT_EQ(screen->text, file_text(testdata + "/terse_mixed.txt"));
  EXPECT_EQ(file_text(*settings.xml_output_file), file_text(testdata + "/ci_mixed.xml"));
  // Each log line gives the outcome, then any message, then the name and time. The ignored case
  // has no time because it never ran.
  EXPECT_EQ(file_text(*options.log_path),
            "ok parse::accepts_empty <0.012s>\nfailed write::rejects_full_disk <0.500s>\n"
            "failed: boom \"quoted\" io_reports_code <1.500s>\nignored: takes an hour slow_case\n"
            "failed (time limit exceeded) net/doc.md - times out (line 4) <2.000s>\n");
  (void)platform::remove_all(*options.log_path);
  (void)platform::remove_all(*settings.xml_output_file);
}

// A file that cannot be created is the stack's error, and the files after it are not created. An
// empty XML path names no file.
TEST(Factory, TheRunStackFailsOnAFileItCannotCreate) {
  auto dir = platform::temp_dir();
  ASSERT_TRUE(dir);
  const std::string base = platform::join_path(dir.value(), "io_test_stack_fail_" + std::to_string(platform::current_thread_id()));
  // The parent directory does not exist, so creating this file fails with not_found, the kind
  // checked below.
  const std::string missing = platform::join_path(base + "_missing_dir", "file");
  struct Row {
    std::optional<std::string> xml;
    std::optional<std::string> log;
    bool ok;
  };
  // In the first row the XML file fails and the log, though its path is usable, must not appear.
  // In the second the empty XML path is skipped, so it is the log that fails. The third asks for
  // no files and succeeds.
  const Row rows[] = {
      {missing, base + ".log", false},
      {std::string(), missing, false},
      {std::string(), std::nullopt, true},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.log_path = row.log;
    RunReportSettings settings;
    settings.xml_output_file = row.xml;
    auto reporter = make_run_reporters(options, settings, std::make_unique<StringTerminal>());
    EXPECT_EQ(static_cast<bool>(reporter), row.ok);
    if (!reporter) {
      EXPECT_EQ(reporter.error().kind, platform::ErrorKind::not_found);
    }
    EXPECT_FALSE(platform::read_file(base + ".log"));
  }
}

TEST(Factory, ColourChoice) {
  struct Case {
    ColorMode mode;
    bool no_capture;
    bool terminal;
    bool colour;
  };
  // The fixed modes win over everything: always colours even without a terminal, never stays plain
  // even on one. Automatic needs both a terminal and captured output, so each of its last two rows
  // takes away one of these.
  const Case cases[] = {
      {ColorMode::always, true, false, true},   {ColorMode::never, false, true, false},
      {ColorMode::auto_, false, true, true},    {ColorMode::auto_, true, true, false},
      {ColorMode::auto_, false, false, false},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.color = c.mode;
    options.no_capture = c.no_capture;
    EXPECT_EQ(use_colour_for(options, c.terminal), c.colour);
  }
}

TEST(Factory, NameWidthIsTheLongestBenchmarkName) {
  // The function type alone makes a case a benchmark. The pointer can be null because measuring
  // names never calls it.
  auto bench = [](std::string name) {
    TestDescriptor desc = make_case(std::move(name));
    desc.test_fn = StaticBenchFn{nullptr};
    return desc;
  };
  const TestDescriptor registry[] = {make_case("a_very_long_test_name"), bench("bench_a"), bench("bench_abc")};
  // "bench_abc" has 9 characters and wins over "bench_a"; the 21-character test name is ignored
  // because it is no benchmark. The one-element span below holds just that test, so the width
  // falls to 0.
  EXPECT_EQ(benchmark_name_width(registry), 9u);
  EXPECT_EQ(benchmark_name_width(std::span(registry, 1)), 0u);
}

}  // namespace
}  // namespace harness
