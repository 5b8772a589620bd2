// The pretty and terse forms: edge cases, colours, flushing (whole runs against goldens: golden_test.cpp).

#include <gtest/gtest.h>

#include <string>

#include "harness/core/show.hpp"
#include "harness/report/pretty.hpp"
#include "harness/report/terse.hpp"
#include "harness/report/test_support.hpp"

namespace harness {
namespace {

using fixtures::Driver;
using fixtures::make_case;
using fixtures::make_ignored;
using fixtures::outcome;

// A reporter over a fresh string sink, with the sink's record.
template <class R, class Settings>
struct ConsoleFixture {
  // `terminal` is what the sink reports as being a terminal, which ConsoleWriter requires besides
  // use_colour before it colours anything.
  explicit ConsoleFixture(Settings settings, bool terminal = false) {
    auto sink = std::make_unique<StringTerminal>(terminal);
    // Has to come before the move below, which leaves `sink` empty. The record is shared, so the
    // text stays readable while the reporter owns the sink.
    record = sink->record();
    reporter = std::make_unique<R>(std::move(sink), std::move(settings));
  }
  const std::string& text() const { return record->text; }

  std::shared_ptr<const StringTerminalRecord> record;
  std::unique_ptr<R> reporter;
};
using Pretty = ConsoleFixture<PrettyReporter, PrettySettings>;
using Terse = ConsoleFixture<TerseReporter, TerseSettings>;

// With default settings test_start writes the name prefix at once and test_result adds only the
// word, so a case that hangs can still be told by its name.
TEST(PrettyRun, SerialNameIsOnScreenBeforeTheResult) {
  Pretty f(PrettySettings{});
  const TestDescriptor c = make_case("stdin_body_accepted");
  // A platform::Status holds an error or nothing, so ASSERT_FALSE passes when the write succeeded.
  ASSERT_FALSE(f.reporter->test_start(c));
  EXPECT_EQ(f.text(), "test stdin_body_accepted ... ");
  // The prefix ends without a newline, so it depends on the explicit flush in write_plain to be
  // visible before the result arrives.
  EXPECT_FALSE(f.record->dirty);
  RunTally tally;
  ASSERT_FALSE(f.reporter->test_result(fixtures::finished(c, outcome(TestOutcome::ok), std::nullopt, ""), tally));
  EXPECT_EQ(f.text(), "test stdin_body_accepted ... ok\n");
}

TEST(PrettyRun, NothingSelected) {
  // The settings are, in order, use_colour, multi_threaded, the name width and the time limits.
  // With multi_threaded set, the prefix is written together with the result.
  Pretty f(PrettySettings{false, true, 0, std::nullopt});
  Driver d(*f.reporter);
  // The third argument ends up as "3 filtered out" in the summary.
  d.start(0, std::nullopt, 3);
  // One millisecond is below half of the last place shown, 0.005, so it reads "0.00". A run
  // without a failure succeeds even when it ran nothing.
  EXPECT_EQ(d.finish(Duration{0, 1'000'000}), true);
  EXPECT_EQ(f.text(),
            "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out; "
            "finished in 0.00s\n\n");
}

TEST(PrettyRun, AllPassingInParallel) {
  Pretty f(PrettySettings{false, true, 0, std::nullopt});
  Driver d(*f.reporter);
  d.start(3);
  // The lines keep the order in which results arrive, b, c, a; only the names inside a results
  // section are sorted.
  for (const TestDescriptor& c : {make_case("b"), make_case("c"), make_case("a")}) {
    d.begin(c);
    // Captured output of a passing case stays hidden unless the driver is asked to show it, so
    // this text must not turn up below.
    d.result(c, outcome(TestOutcome::ok), std::nullopt, "printed but passed\n");
  }
  // Without a duration the summary drops its "finished in" part.
  EXPECT_EQ(d.finish(), true);
  EXPECT_EQ(f.text(),
            "\nrunning 3 tests\ntest b ... ok\ntest c ... ok\ntest a ... ok\n"
            "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(ResultsSections, SuccessOfACaseThatPrintedNothing) {
  Pretty f(PrettySettings{false, true, 0, std::nullopt});
  // With show_output the passing cases get a section too. A case that printed nothing has no block
  // under the first title, but its name is still listed under the second.
  Driver d(*f.reporter, /*show_output=*/true);
  const TestDescriptor c = make_case("quiet");
  d.start(1);
  d.result(c, outcome(TestOutcome::ok));
  EXPECT_EQ(d.finish(), true);
  EXPECT_EQ(f.text(),
            "\nrunning 1 test\ntest quiet ... ok\n"
            "\nsuccesses:\n\nsuccesses:\n    quiet\n"
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(ResultsSections, FailureWithMessageAndNoOutputStillGetsABlock) {
  Pretty f(PrettySettings{false, true, 0, std::nullopt});
  Driver d(*f.reporter);
  const TestDescriptor c = make_case("c");
  d.start(1);
  // The message alone is enough for a block: it is written as a "note:" line where the captured
  // output, empty here, would otherwise stand.
  d.result(c, outcome(TestOutcome::failed_with_message, "expected panic"));
  EXPECT_EQ(d.finish(), false);
  EXPECT_EQ(f.text(),
            "\nrunning 1 test\ntest c ... FAILED\n"
            "\nfailures:\n\n---- c stdout ----\nnote: expected panic\n\nfailures:\n    c\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(ResultsSections, InvalidUtf8OutputIsShownWithReplacements) {
  Pretty f(PrettySettings{false, true, 0, std::nullopt});
  Driver d(*f.reporter);
  const TestDescriptor c = make_case("c");
  d.start(1);
  // 0xFF can never occur in UTF-8, so the screen shows U+FFFD, the bytes EF BF BD, in its place.
  d.result(c, outcome(TestOutcome::failed), std::nullopt, "abc\xFF\n");
  d.finish();
  EXPECT_NE(f.text().find("---- c stdout ----\nabc\xEF\xBF\xBD\n\n"), std::string::npos);
  // The replacement happens only while writing: the tally keeps the raw byte.
  EXPECT_EQ(d.tally.failures.front().output, "abc\xFF\n");
}

TEST(PrettyColours, WordsAndTimeAnnotations) {
  struct Case {
    TestDescriptor desc;
    TestOutcome outcome;
    std::optional<Duration> time;
    std::string line;
  };
  const TestDescriptor integ = make_case("c", TestKind::integration);
  const TestDescriptor unknown = make_case("c", TestKind::unknown);
  // The colour numbers are the terminal's: 1 red, 2 green, 3 yellow, 6 cyan. Time rows sit on the
  // edges of the limits: for an integration case 0.5 s turns yellow, and for an unknown kind 60 s
  // turns yellow and 120 s red. The measured time is compared, not the rounded text: 499,999,999
  // ns prints as 0.500s yet stays uncoloured.
  const Case cases[] = {
      {integ, outcome(TestOutcome::ok), std::nullopt, "{fg:2}ok{reset}\n"},
      {integ, outcome(TestOutcome::failed), std::nullopt, "{fg:1}FAILED{reset}\n"},
      {integ, outcome(TestOutcome::failed_with_message, "m"), std::nullopt, "{fg:1}FAILED{reset}\n"},
      {make_ignored("c", std::nullopt), outcome(TestOutcome::ignored), std::nullopt, "{fg:3}ignored{reset}\n"},
      {make_ignored("c", "why"), outcome(TestOutcome::ignored), std::nullopt, "{fg:3}ignored, why{reset}\n"},
      {integ, outcome(TestOutcome::time_limit_exceeded), std::nullopt,
       "{fg:1}FAILED (time limit exceeded){reset}\n"},
      {integ, fixtures::bench_outcome(12.5, 1, 0), std::nullopt,
       "{fg:6}bench{reset}:          12.50 ns/iter (+/- 1.00)\n"},
      {integ, outcome(TestOutcome::ok), Duration{0, 499'999'999}, "{fg:2}ok{reset} <0.500s>\n"},
      {integ, outcome(TestOutcome::ok), Duration{0, 500'000'000}, "{fg:2}ok{reset}{fg:3} <0.500s>{reset}\n"},
      {integ, outcome(TestOutcome::failed), Duration{1, 0}, "{fg:1}FAILED{reset}{fg:1} <1.000s>{reset}\n"},
      {unknown, outcome(TestOutcome::ok), Duration{59, 0}, "{fg:2}ok{reset} <59.000s>\n"},
      {unknown, outcome(TestOutcome::ok), Duration{60, 0}, "{fg:2}ok{reset}{fg:3} <60.000s>{reset}\n"},
      {unknown, outcome(TestOutcome::ok), Duration{120, 0}, "{fg:2}ok{reset}{fg:1} <120.000s>{reset}\n"},
  };
  for (const Case& c : cases) {
    Pretty f(PrettySettings{true, true, 0, fixtures::default_limits()}, /*terminal=*/true);
    RunTally tally;
    // No test_start comes first: with multi_threaded set, test_result writes the prefix itself, so
    // the text is a whole line.
    ASSERT_FALSE(f.reporter->test_result(fixtures::finished(c.desc, c.outcome, c.time, ""), tally));
    EXPECT_EQ(f.text(), "test c ... " + c.line) << c.line;
    // Every piece written through ConsoleWriter ends in a flush, so a line made of several
    // coloured pieces must leave nothing pending.
    EXPECT_EQ(f.record->unflushed_writes, 0u);
    EXPECT_FALSE(f.record->dirty);
  }
}

TEST(PrettyColours, OffUnlessTerminalAndAskedFor) {
  const TestDescriptor c = make_case("c");
  // Each pair meets just one of the two conditions for colour. The time is still printed in both,
  // only without colour.
  for (const auto& [use_colour, terminal] : {std::pair{true, false}, std::pair{false, true}}) {
    Pretty f(PrettySettings{use_colour, true, 0, fixtures::default_limits()}, terminal);
    RunTally tally;
    ASSERT_FALSE(f.reporter->test_result(fixtures::finished(c, outcome(TestOutcome::failed), Duration{5, 0}, ""), tally));
    EXPECT_EQ(f.text(), "test c ... FAILED <5.000s>\n");
  }
}

TEST(PrettyColours, SummaryVerdict) {
  for (bool failing : {false, true}) {
    Pretty f(PrettySettings{true, true, 0, std::nullopt}, /*terminal=*/true);
    Driver d(*f.reporter);
    d.start(0);
    // Set directly instead of reporting a failed case, since the verdict comes from the tally: one
    // failure is enough for "FAILED".
    d.tally.failed = failing ? 1 : 0;
    d.finish();
    const std::string verdict = failing ? "{fg:1}FAILED{reset}" : "{fg:2}ok{reset}";
    EXPECT_NE(f.text().find("\ntest result: " + verdict + ". "), std::string::npos) << f.text();
  }
}

TEST(PrettyListing, NothingAndOneOfEachKind) {
  {
    Pretty f(PrettySettings{});
    // With no entries the count line stands alone; the blank line before it appears only after
    // listed cases, as in the next block.
    ASSERT_FALSE(fixtures::drive_listing(*f.reporter, {}));
    EXPECT_EQ(f.text(), "0 tests, 0 benchmarks\n");
  }
  {
    Pretty f(PrettySettings{});
    // The tally is filled by hand because the reporter is called directly. The ignored case counts
    // as a test and gets no number of its own in the last line.
    ListingTally tally;
    tally.tests = 1;
    tally.benchmarks = 1;
    tally.ignored = 1;
    ASSERT_FALSE(f.reporter->test_discovered(make_ignored("t", "why"), "test"));
    // The word passed in decides what is listed: this descriptor is a plain case, and the line
    // still says "benchmark".
    ASSERT_FALSE(f.reporter->test_discovered(make_case("b"), "benchmark"));
    ASSERT_FALSE(f.reporter->discovery_finish(tally));
    EXPECT_EQ(f.text(), "t: test\nb: benchmark\n\n1 test, 1 benchmark\n");
  }
}

TEST(TerseRun, BenchmarkInParallelGetsItsPrefixWithTheResult) {
  // The fields are use_colour, multi_threaded and the name width. At width 4 the name "b" is
  // followed by three spaces before " ... ".
  Terse f(TerseSettings{false, true, 4});
  TestDescriptor b = make_case("b");
  b.name_padded = true;
  RunTally tally;
  // Writes nothing when multi_threaded is set; otherwise the prefix would appear twice in the text
  // checked below.
  ASSERT_FALSE(f.reporter->test_start(b));
  ASSERT_FALSE(f.reporter->test_result(fixtures::finished(b, fixtures::bench_outcome(1, 0, 1), std::nullopt, ""), tally));
  EXPECT_EQ(f.text(), "test b    ... bench:           1.00 ns/iter (+/- 0.00)\n");
}

TEST(TerseRun, TwoHundredPasses) {
  Terse f(TerseSettings{});
  Driver d(*f.reporter);
  d.start(200);
  const TestDescriptor c = make_case("c");
  for (int i = 0; i < 200; ++i) d.result(c, outcome(TestOutcome::ok));
  EXPECT_EQ(d.finish(), true);
  // A line is full at 87 marks and then ends with the running count. 200 passes make 87 + 87 + 26,
  // so the counts read 87 and 174, and the last, shorter line gets none.
  const std::string line(87, '.');
  EXPECT_EQ(f.text(), "\nrunning 200 tests\n" + line + " 87/200\n" + line + " 174/200\n" + std::string(26, '.') +
                          "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(TerseRun, FailureAfterFiveDotsGetsItsOwnLine) {
  Terse f(TerseSettings{});
  Driver d(*f.reporter);
  d.start(7);
  const TestDescriptor c = make_case("c");
  for (int i = 0; i < 5; ++i) d.result(c, outcome(TestOutcome::ok));
  // An open line of marks is closed with its count, 5/7, before the failure is named. That count
  // leaves the failing case itself out.
  d.result(make_case("bad"), outcome(TestOutcome::failed));
  d.result(c, outcome(TestOutcome::ok));
  d.result(c, outcome(TestOutcome::ignored));
  // The run is not finished here, so the marks after the failure are still an open line without
  // newline or count.
  EXPECT_EQ(f.text(), "\nrunning 7 tests\n..... 5/7\nbad --- FAILED\n.i");
}

TEST(TerseRun, FailureCountsTowardsTheProgress) {
  Terse f(TerseSettings{});
  Driver d(*f.reporter);
  d.start(100);
  d.result(make_case("bad"), outcome(TestOutcome::failed));
  // The failure takes no place on the line of marks but is one of the finished cases. The line
  // therefore fills after 87 dots and its count says 88.
  for (int i = 0; i < 87; ++i) d.result(make_case("c"), outcome(TestOutcome::ok));
  EXPECT_EQ(f.text(), "\nrunning 100 tests\nbad --- FAILED\n" + std::string(87, '.') + " 88/100\n");
}

TEST(TerseRun, SingleIgnoredCaseWithMessage) {
  {
    Terse f(TerseSettings{});
    Driver d(*f.reporter);
    const TestDescriptor c = make_ignored("only", "needs a network");
    // The reason is printed after the summary when the run consists of this one ignored case. An
    // ignored case does not make the run fail.
    d.start(1);
    d.result(c, outcome(TestOutcome::ignored));
    EXPECT_EQ(d.finish(), true);
    EXPECT_EQ(f.text(),
              "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n"
              "test: only, ignore_message: needs a network\n\n");
  }
  {
    Terse f(TerseSettings{});
    Driver d(*f.reporter);
    // With a second case in the run the reason is left out, although one case was skipped with a
    // message.
    d.start(2);
    d.result(make_ignored("one", "needs a network"), outcome(TestOutcome::ignored));
    d.result(make_case("two"), outcome(TestOutcome::ok));
    d.finish();
    EXPECT_EQ(f.text().find("ignore_message"), std::string::npos);
  }
}

// A name or a skip's reason from outside cannot split a line, colour the screen or put bytes that are
// not UTF-8 on it: their control characters show as the checks' messages show them.
TEST(ConsoleText, NamesAndReasonsShowTheirControlCharactersEscaped) {
  // Covers a newline, an escape sequence, a carriage return and a byte that is not UTF-8, so that
  // each kind of escape is exercised.
  const TestDescriptor skipped = make_ignored("t::a\nb", "needs \x1b[31mred\x1b[0m\r\nand \xFF");
  const TestDescriptor failed = make_case("t::c\td");
  {
    Pretty f(PrettySettings{});
    Driver d(*f.reporter);
    d.start(2);
    d.begin(skipped);
    d.result(skipped, outcome(TestOutcome::ignored));
    d.begin(failed);
    d.result(failed, outcome(TestOutcome::failed), std::nullopt, "out\n");
    d.finish();
    // Here 0xFF becomes the four characters \xff, unlike captured output, where it is replaced by
    // U+FFFD.
    EXPECT_NE(f.text().find("\ntest t::a\\nb ... ignored, needs \\x1b[31mred\\x1b[0m\\r\\nand \\xff\n"),
              std::string::npos)
        << f.text();
    // The name is escaped both in the block's heading and in the closing list, checked next; the
    // newline of the captured output is kept.
    EXPECT_NE(f.text().find("---- t::c\\td stdout ----\nout\n"), std::string::npos) << f.text();
    EXPECT_NE(f.text().find("\n    t::c\\td\n"), std::string::npos) << f.text();
  }
  {
    Terse f(TerseSettings{});
    Driver d(*f.reporter);
    // A run of one case, because only then does the terse form print the reason.
    d.start(1);
    d.result(skipped, outcome(TestOutcome::ignored));
    d.finish();
    EXPECT_NE(f.text().find("test: t::a\\nb, ignore_message: needs \\x1b[31mred\\x1b[0m\\r\\nand \\xff\n\n"),
              std::string::npos)
        << f.text();
  }
  // Printable text, backslashes and quotes included, is shown as it is.
  EXPECT_EQ(escape_controls("mod::a \\ \"b\" \xC3\xA9"), "mod::a \\ \"b\" \xC3\xA9");
}

TEST(TerseRun, FailuresSectionEvenWhenOnlyTimeLimitsFailed) {
  Terse f(TerseSettings{});
  Driver d(*f.reporter);
  d.start(1);
  // The case counts as failed, yet neither its name nor its output enters the section, which
  // consists of its two titles alone. The terse line also says plain "FAILED", without the time
  // limit or the two seconds.
  d.result(make_case("slow"), outcome(TestOutcome::time_limit_exceeded), Duration{2, 0}, "late\n");
  EXPECT_EQ(d.finish(), false);
  EXPECT_EQ(f.text(),
            "\nrunning 1 test\nslow --- FAILED\n\nfailures:\n\nfailures:\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(TerseColours, MarksAndFailureWord) {
  Terse f(TerseSettings{true, false, 0}, /*terminal=*/true);
  Driver d(*f.reporter);
  d.start(3);
  d.result(make_case("a"), outcome(TestOutcome::ok));
  d.result(make_case("b"), outcome(TestOutcome::ignored));
  d.result(make_case("c"), outcome(TestOutcome::failed));
  // Each mark is coloured and reset on its own. The count and the failing case's name stay
  // uncoloured; only the word is red.
  EXPECT_EQ(f.text(), "\nrunning 3 tests\n{fg:2}.{reset}{fg:3}i{reset} 2/3\nc --- {fg:1}FAILED{reset}\n");
  EXPECT_EQ(f.record->unflushed_writes, 0u);
}

TEST(TerseListing, LinesWithoutCount) {
  Terse f(TerseSettings{});
  ASSERT_FALSE(fixtures::drive_listing(*f.reporter, fixtures::suite_cases()));
  // Unlike the pretty listing, nothing follows the last case: no blank line and no totals.
  EXPECT_EQ(f.text(),
            "message_file_body_accepted: test\npositional_mangled_body_rejected: test\nstdin_body_accepted: test\n");
}

}  // namespace
}  // namespace harness
