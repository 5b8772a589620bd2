// The JSON event stream and the JUnit document: one write per event, optional members, and the
// documented examples (whole runs against goldens: golden_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness/report/json.hpp"
#include "harness/report/junit.hpp"
#include "harness/report/test_support.hpp"

namespace harness {
namespace {

using fixtures::Driver;
using fixtures::make_case;
using fixtures::make_ignored;
using fixtures::outcome;

// Builds a reporter of type R over an in-memory terminal and keeps a handle to what it writes. The
// tests drive the reporter and then compare the whole text, or count the separate writes.
template <class R>
struct MachineFixture {
  MachineFixture() {
    // The record has to be fetched before the move, since the local pointer is null afterwards.
    // Being shared, it can still be read while the reporter owns the sink.
    auto sink = std::make_unique<StringTerminal>();
    record = sink->record();
    reporter = std::make_unique<R>(std::move(sink));
  }
  const std::string& text() const { return record->text; }

  std::shared_ptr<const StringTerminalRecord> record;
  std::unique_ptr<R> reporter;
};
using Json = MachineFixture<JsonReporter>;
using Junit = MachineFixture<JunitReporter>;

// No line feed follows the declaration: the rest of the document continues on the same line.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Every write is exactly one line.
void expect_one_write_per_line(const StringTerminalRecord& record) {
  // One line feed in total, and that one at the end, means that a write holds neither two lines
  // nor part of one.
  for (const std::string& w : record.writes) {
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
    EXPECT_EQ(w.back(), '\n') << w;
  }
}

TEST(JsonRun, MixedRun) {
  Json f;
  Driver d(*f.reporter);
  // The mixed run contains failures, so its finish answers false.
  EXPECT_EQ(fixtures::drive_mixed_run(d, /*timed=*/true, /*notice=*/true, 42), false);
  EXPECT_EQ(f.record->writes.size(), 13u);
  expect_one_write_per_line(*f.record);
}

// A missing seed leaves the member out altogether, rather than writing a null or a zero.
TEST(JsonRun, SuiteStartedWithAndWithoutSeed) {
  Json f;
  // A status holds a value only when there is an error, so ASSERT_FALSE means that the write
  // succeeded.
  ASSERT_FALSE(f.reporter->run_start(3, 7));
  ASSERT_FALSE(f.reporter->run_start(3, std::nullopt));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3, \"shuffle_seed\": 7 }\n"
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n");
}

// Pins down when a result line carries "stdout", "message" and "reason". A passing case shows its
// output only with show_output, a failed one shows it regardless, and empty output never yields a
// member. Exceeding the time limit is reported as a failed event with a reason.
TEST(JsonRun, OptionalMembersOfAResult) {
  struct Case {
    TestDescriptor desc;
    TestOutcome outcome;
    std::string output;
    bool show_output;
    std::string members;  // after "name"
  };
  const TestDescriptor c = make_case("c");
  const Case cases[] = {
      {c, outcome(TestOutcome::ok), "printed\n", false, "\"event\": \"ok\""},
      {c, outcome(TestOutcome::ok), "printed\n", true, "\"event\": \"ok\", \"stdout\": \"printed\\n\""},
      {c, outcome(TestOutcome::ok), "", true, "\"event\": \"ok\""},
      {c, outcome(TestOutcome::failed), "printed\n", false, "\"event\": \"failed\", \"stdout\": \"printed\\n\""},
      {c, outcome(TestOutcome::failed), "", false, "\"event\": \"failed\""},
      {c, outcome(TestOutcome::failed_with_message, "m\n"), "", false,
       "\"event\": \"failed\", \"message\": \"m\\n\""},
      {make_ignored("c", std::nullopt), outcome(TestOutcome::ignored), "", false, "\"event\": \"ignored\""},
      {make_ignored("c", "why"), outcome(TestOutcome::ignored), "", false,
       "\"event\": \"ignored\", \"message\": \"why\""},
      {c, outcome(TestOutcome::time_limit_exceeded), "", true,
       "\"event\": \"failed\", \"reason\": \"time limit exceeded\""},
      {c, outcome(TestOutcome::failed), "\x1b[31mred\xFF", false,
       "\"event\": \"failed\", \"stdout\": \"\\u001b[31mred\xEF\xBF\xBD\""},
  };
  for (const Case& k : cases) {
    // The record accumulates text, so each row needs a fresh fixture for the comparison with a
    // single line.
    Json f;
    RunTally tally;
    tally.show_output = k.show_output;
    ASSERT_FALSE(f.reporter->test_result(fixtures::finished(k.desc, k.outcome, std::nullopt, k.output), tally));
    EXPECT_EQ(f.text(), "{ \"type\": \"test\", \"name\": \"c\", " + k.members + " }\n");
  }
}

TEST(JsonRun, NamesAreEscaped) {
  Json f;
  // Quotes and backslashes in the name each gain a backslash; the C++ literal below doubles them
  // once more.
  ASSERT_FALSE(f.reporter->test_start(make_case("say \"hi\" \\ now")));
  EXPECT_EQ(f.text(), "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"say \\\"hi\\\" \\\\ now\" }\n");
}

// Five writes, each holding exactly one line, make five lines of output.
TEST(JsonListing, FiveLinesForTheSuite) {
  Json f;
  ASSERT_FALSE(fixtures::drive_listing(*f.reporter, fixtures::positioned_suite_cases()));
  EXPECT_EQ(f.record->writes.size(), 5u);
  expect_one_write_per_line(*f.record);
}

TEST(JsonListing, IgnoredEntryAndBenchmark) {
  Json f;
  TestDescriptor t = make_ignored("t", "slow");
  // The kind word becomes the "type" of the line, even though the descriptor is that of an ignored
  // test.
  ASSERT_FALSE(f.reporter->test_discovered(t, "benchmark"));
  ListingTally tally;
  // The expected total is 2 + 1 = 3: the ignored entry is not added again, as it is already among
  // the tests or benchmarks.
  tally.tests = 2;
  tally.benchmarks = 1;
  tally.ignored = 1;
  ASSERT_FALSE(f.reporter->discovery_finish(tally));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"t\", \"ignore\": true, "
            "\"ignore_message\": \"slow\", \"source_path\": \"\", \"start_line\": 0, \"start_col\": 0, "
            "\"end_line\": 0, \"end_col\": 0 }\n"
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 1, \"total\": 3, "
            "\"ignored\": 1 }\n");
}

// Follows the document through a whole run: the declaration at the start, nothing while results
// arrive, and the rest at the finish. The output of passing cases is absent, and a case without a
// measured time gets time="0".
TEST(JunitRun, AllThreeSuiteCasesPassing) {
  Junit f;
  Driver d(*f.reporter);
  d.start(3);
  EXPECT_EQ(f.text(), kDeclaration);
  for (const TestDescriptor& c : fixtures::suite_cases()) {
    d.begin(c);
    d.result(c, outcome(TestOutcome::ok), std::nullopt, "printed\n");
  }
  // Results are only stored so far. The counts in the opening testsuite tag are known at the end
  // of the run, so nothing can be written before then.
  EXPECT_EQ(f.text(), kDeclaration);
  // The one second passed here appears nowhere in the expected document.
  EXPECT_EQ(d.finish(Duration{1, 0}), true);
  EXPECT_EQ(f.text(),
            kDeclaration +
                "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" "
                "tests=\"3\" skipped=\"0\" >"
                "<testcase classname=\"integration\" name=\"message_file_body_accepted\" time=\"0\"/>"
                "<testcase classname=\"integration\" name=\"positional_mangled_body_rejected\" time=\"0\"/>"
                "<testcase classname=\"integration\" name=\"stdin_body_accepted\" time=\"0\"/>"
                "<system-out/><system-err/></testsuite></testsuites>\n");
}

// A failed case shows its output without show_output. The text goes into a CDATA section, but the
// line feed is written outside it as &#xA;, which keeps the document on one line. The empty
// system-out that follows belongs to the suite.
TEST(JunitRun, FailureThatPrintedAbc) {
  Junit f;
  Driver d(*f.reporter);
  const TestDescriptor c = make_case("stdin_body_accepted");
  d.start(1);
  d.result(c, outcome(TestOutcome::failed), std::nullopt, "abc\n");
  EXPECT_EQ(d.finish(), false);
  EXPECT_NE(f.text().find("<testcase classname=\"integration\" name=\"stdin_body_accepted\" time=\"0\">"
                          "<failure type=\"assert\"/><system-out><![CDATA[abc]]>&#xA;</system-out></testcase>"
                          "<system-out/>"),
            std::string::npos)
      << f.text();
}

TEST(JunitRun, PassingOutputOnlyWithShowOutput) {
  Junit f;
  Driver d(*f.reporter, /*show_output=*/true);
  d.start(2);
  // 250,000,000 nanoseconds are a quarter of a second, hence time="0.25".
  d.result(make_case("loud"), outcome(TestOutcome::ok), Duration{0, 250'000'000}, "hi\n");
  // With no output there is nothing to nest, so the element closes itself even though show_output
  // is on.
  d.result(make_case("quiet"), outcome(TestOutcome::ok));
  d.finish();
  EXPECT_NE(f.text().find("<testcase classname=\"integration\" name=\"loud\" time=\"0.25\">"
                          "<system-out><![CDATA[hi]]>&#xA;</system-out></testcase>"
                          "<testcase classname=\"integration\" name=\"quiet\" time=\"0\"/>"),
            std::string::npos)
      << f.text();
}

// In attribute values "<", "&" and the double quote are replaced, while ">" may stay. The line
// feed in the message becomes &#xA;, because an XML parser would turn a raw one in an attribute
// into a space. The unit name has no "::", so its class is "main".
TEST(JunitRun, MessageAndNamesAreEscaped) {
  Junit f;
  Driver d(*f.reporter);
  d.start(1);
  d.result(make_case("a<b>&\"c\"", TestKind::unit), outcome(TestOutcome::failed_with_message, "x < y\n& \"z\""));
  d.finish();
  EXPECT_NE(f.text().find("<testcase classname=\"main\" name=\"a&lt;b>&amp;&quot;c&quot;\" time=\"0\">"
                          "<failure message=\"x &lt; y&#xA;&amp; &quot;z&quot;\" type=\"assert\"/></testcase>"),
            std::string::npos)
      << f.text();
}

// A second finish must not repeat the results of the first one.
TEST(JunitRun, StoreIsEmptiedByTheFinish) {
  Junit f;
  Driver d(*f.reporter);
  d.start(1);
  d.result(make_case("once"), outcome(TestOutcome::ok));
  d.finish();
  RunTally empty;
  ASSERT_TRUE(f.reporter->run_finish(empty).ok());
  const std::string& text = f.text();
  // Searching from both ends finds the same position only if the name does not occur twice.
  EXPECT_EQ(text.find("once"), text.rfind("once"));
}

// The listing events are inherited from QuietReporter and write nothing. Even the declaration is
// missing, as it belongs to run_start.
TEST(JunitListing, WritesNothing) {
  Junit f;
  ASSERT_FALSE(fixtures::drive_listing(*f.reporter, fixtures::suite_cases()));
  EXPECT_EQ(f.text(), "");
}

}  // namespace
}  // namespace harness
