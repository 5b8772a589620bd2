/*
 * Pins down how a body's end, its panic expectation, its running time and its thread's end become
 * an outcome, including the exact text of the failure messages. Small helpers build descriptors
 * and body ends, which the tests pass to the rules directly, so no case body runs. The quoting
 * used inside those messages is checked first, on its own.
 */
#include "harness/run/outcome_rules.hpp"

#include <gtest/gtest.h>

#include "harness/text/quote.hpp"

namespace harness {
namespace {

// The backslash in the path matters: the messages print the path as stored, while panic texts are
// quoted and escaped.
TestDescriptor with_expectation(ShouldPanic::Mode mode, std::string expected = {}) {
  TestDescriptor desc;
  desc.name = "case";
  desc.source_path = "tests\\pellimo";
  desc.start_line = 12;
  desc.start_col = 4;
  desc.should_panic = ShouldPanic{mode, std::move(expected)};
  return desc;
}

BodyEnd returned() { return {}; }
// The initializers follow the field order of BodyEnd: panicked, payload text, payload type, skip
// reason. A text panic leaves the type empty, and a non-text one has no text at all, which differs
// from an empty text.
BodyEnd panicked_with(std::string text) { return BodyEnd{true, std::move(text), {}, {}}; }
BodyEnd panicked_non_text(std::string type) { return BodyEnd{true, std::nullopt, std::move(type), {}}; }

TEST(Quoted, EscapesAsTheFailureMessagesShowThem) {
  // The row with an embedded zero gives its length, 7, because a view made from the bare literal
  // would stop at the zero. The row with byte 0xff shows that a byte which is not valid UTF-8
  // passes through unchanged.
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", R"("")"},
      {"plain words", R"("plain words")"},
      {"it's", R"("it's")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string_view("nul\0end", 7), R"("nul\0end")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xc2\x80\xc2\x9f", R"("\u{80}\u{9f}")"},
      {"caf\xc3\xa9 \xc2\xa0", "\"caf\xc3\xa9 \xc2\xa0\""},  // printable non-ASCII stays
      {"bad \xff byte", "\"bad \xff byte\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_for_panic_check(c.in), c.out) << c.in;
}

TEST(DecideOutcome, FollowsTheExpectationTable) {
  struct Row {
    ShouldPanic::Mode mode;
    std::string expected;
    BodyEnd end;
    TestOutcome::Kind kind;
  };
  // With `yes_with_message`, an empty expectation passes on any text panic, and "Boom" against
  // "boom" fails because case counts. A body that returns normally fails under both
  // panic-expecting modes.
  const Row rows[] = {
      {ShouldPanic::no, "", returned(), TestOutcome::ok},
      {ShouldPanic::no, "", panicked_with("boom"), TestOutcome::failed},
      {ShouldPanic::no, "", panicked_non_text("int"), TestOutcome::failed},
      {ShouldPanic::yes, "", panicked_with("boom"), TestOutcome::ok},
      {ShouldPanic::yes, "", panicked_non_text("int"), TestOutcome::ok},
      {ShouldPanic::yes_with_message, "oo", panicked_with("boom"), TestOutcome::ok},
      {ShouldPanic::yes_with_message, "", panicked_with("anything"), TestOutcome::ok},
      {ShouldPanic::yes_with_message, "Boom", panicked_with("boom"), TestOutcome::failed_with_message},
      {ShouldPanic::yes_with_message, "boom", panicked_non_text("int"), TestOutcome::failed_with_message},
      {ShouldPanic::yes, "", returned(), TestOutcome::failed_with_message},
      {ShouldPanic::yes_with_message, "boom", returned(), TestOutcome::failed_with_message},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(decide_outcome(with_expectation(row.mode, row.expected), row.end).kind, row.kind)
        << "mode " << row.mode << " expected '" << row.expected << "' panicked " << row.end.panicked;
  }
}

TEST(DecideOutcome, MessagesOfTheThreeFailedExpectations) {
  // The newline in the payload and the quotes in the expectation must come out escaped, so each
  // stays on its own line of the message.
  EXPECT_EQ(decide_outcome(with_expectation(ShouldPanic::yes_with_message, "want \"this\""),
                           panicked_with("got\nthat"))
                .message,
            "panic did not contain expected string\n"
            "      panic message: \"got\\nthat\"\n"
            " expected substring: \"want \\\"this\\\"\"");
  EXPECT_EQ(decide_outcome(with_expectation(ShouldPanic::yes_with_message, "boom"), panicked_non_text("int")).message,
            "expected panic with string value,\n"
            " found non-string value: `int`\n"
            "     expected substring: \"boom\"");
  EXPECT_EQ(decide_outcome(with_expectation(ShouldPanic::yes), returned()).message,
            "test did not panic as expected at tests\\pellimo:12:4");

  // The line and column are still 12 and 4 here; an empty path alone drops the whole position from
  // the message.
  TestDescriptor no_path = with_expectation(ShouldPanic::yes);
  no_path.source_path.clear();
  EXPECT_EQ(decide_outcome(no_path, returned()).message, "test did not panic as expected");
}

TEST(TimeCheck, OnlyTurnsAPassAtTheCriticalTimeIntoAFailure) {
  TestDescriptor desc = with_expectation(ShouldPanic::no);
  desc.test_kind = TestKind::integration;
  TimeLimits limits;
  limits.fail_on_critical = true;
  limits.integration = ThresholdPair{Duration::from_millis(100), Duration::from_millis(200)};

  // Takes the limits and time by value but captures `desc` by reference, so changing its test_kind
  // further down affects the later calls.
  auto after = [&](TestOutcome::Kind kind, std::optional<TimeLimits> lim, std::optional<Duration> time) {
    TestOutcome outcome{kind, {}, {}};
    apply_time_check(outcome, desc, lim, time);
    return outcome.kind;
  };
  // The threshold is inclusive: 200 ms already fails, while 199 ms, though above the pair's first
  // value of 100 ms, still passes.
  EXPECT_EQ(after(TestOutcome::ok, limits, Duration::from_millis(200)), TestOutcome::time_limit_exceeded);
  EXPECT_EQ(after(TestOutcome::ok, limits, Duration::from_millis(199)), TestOutcome::ok);
  // At 500 ms the time is well past critical, yet a case that already failed keeps its own kind.
  EXPECT_EQ(after(TestOutcome::failed, limits, Duration::from_millis(500)), TestOutcome::failed);
  EXPECT_EQ(after(TestOutcome::failed_with_message, limits, Duration::from_millis(500)),
            TestOutcome::failed_with_message);

  TimeLimits report_only = limits;
  report_only.fail_on_critical = false;
  EXPECT_EQ(after(TestOutcome::ok, report_only, Duration::from_millis(500)), TestOutcome::ok);
  EXPECT_EQ(after(TestOutcome::ok, std::nullopt, std::nullopt), TestOutcome::ok);

  // `unknown` has the fixed critical time of 120 seconds.
  desc.test_kind = TestKind::unknown;
  // 119 seconds would far exceed the 200 ms set for integration cases, so passing here shows that
  // the limit is chosen by the descriptor's kind.
  EXPECT_EQ(after(TestOutcome::ok, limits, Duration{119, 0}), TestOutcome::ok);
  EXPECT_EQ(after(TestOutcome::ok, limits, Duration{120, 0}), TestOutcome::time_limit_exceeded);
}

TEST(Join, APanickingThreadSpoilsOnlyAPass) {
  // A value-initialized outcome has the kind `ok`, which apply_join needs in order to change
  // anything.
  TestOutcome ok{};
  apply_join(ok, true);
  EXPECT_EQ(ok.kind, TestOutcome::failed_with_message);
  EXPECT_EQ(ok.message, "panicked after reporting success");

  TestOutcome still_ok{};
  apply_join(still_ok, false);
  EXPECT_EQ(still_ok.kind, TestOutcome::ok);

  // Checks the message rather than the kind, since an overwritten outcome would have the same
  // kind.
  TestOutcome failed{TestOutcome::failed_with_message, "original", {}};
  apply_join(failed, true);
  EXPECT_EQ(failed.message, "original");
  TestOutcome ignored{TestOutcome::ignored, {}, {}};
  apply_join(ignored, true);
  EXPECT_EQ(ignored.kind, TestOutcome::ignored);
}

}  // namespace
}  // namespace harness
