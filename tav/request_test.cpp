/*
 * Checks the argument parser at its boundaries, mostly with tables of inputs and expected results
 * run through one loop. parse_when and the small predicates are tested alone first; the
 * parse_new_alarm tests then pass whole argument lists and look at the chosen body source, the
 * joined text or the reason for a refusal. The loops name the current row with SCOPED_TRACE, and
 * those that read a Result assert ok() first, because reading the wrong side of it throws.
 */
#include "tav/request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tav {
namespace {

using std::chrono::seconds;

TEST(ParseWhen, AcceptsRelativeMinutesHoursAndDays) {
  // The last three rows sit exactly on the limit, once in each unit: 3653 days are 87672 hours or
  // 5260320 minutes, all 315619200 seconds. "+01h" shows that a leading zero is allowed and stays
  // decimal.
  const struct {
    const char* text;
    long long expected_seconds;
  } cases[] = {
      {"+1m", 60},         {"+30m", 1800},           {"+1h", 3600},
      {"+2d", 2 * 86400},  {"+01h", 3600},           {"+3653d", 3653LL * 86400},
      {"+87672h", 3653LL * 86400}, {"+5260320m", 3653LL * 86400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_when(c.text);
    // The streamed reason() is evaluated only if the assertion fails, which is just when the
    // Result holds a reason.
    ASSERT_TRUE(parsed.ok()) << parsed.reason();
    EXPECT_EQ(parsed.value(), seconds(c.expected_seconds));
  }
}

TEST(ParseWhen, RejectsEverythingElseNamingTheText) {
  // The rows cover a missing sign, number or unit, an unknown or upper-case unit, stray signs and
  // spaces, and zero. 3654 days, 87673 hours and 5260321 minutes each pass the limit by a single
  // unit.
  const char* cases[] = {
      "",      "+",     "1h",     "+h",    "+0h",    "+00m",  "+1",     "+1s",
      "+1H",   "+-1h",  "++1h",   "+1.5h", "+ 1h",   "+1h ",  " +1h",   "+1hh",
      "-1h",   "+1d2h", "+3654d", "+87673h", "+5260321m",
      "+99999999999999999999999999d",  // beyond 64 bits
      "now",   "+1 h",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parse_when(text);
    ASSERT_FALSE(parsed.ok());
    // The text can be searched for as typed because no row holds a character that json_quoted
    // would escape.
    EXPECT_NE(parsed.reason().find("invalid <when> \"" + std::string(text) + "\""), std::string::npos)
        << parsed.reason();
  }
  EXPECT_NE(parse_when("+0d").reason().find("positive"), std::string::npos);
  EXPECT_NE(parse_when("+3654d").reason().find("10 years"), std::string::npos);
}

TEST(AgentId, AllowsOneToSixtyFourWordCharactersAndHyphens) {
  // 64 and 65 letters straddle the length limit. The accented letter fails because its two UTF-8
  // bytes are not ASCII. The NUL row needs its explicit length of 3; without it the string would
  // end after "a" and be valid.
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"test-id", true},   {"a", true},          {"A_b-9", true},
      {"-", true},         {std::string(64, 'x'), true},
      {"", false},         {std::string(65, 'x'), false},
      {"a b", false},      {"a.b", false},       {"a/b", false},
      {"a\\b", false},     {"\xc3\xa9", false},  {"a\n", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(is_valid_agent_id(c.id), c.valid);
  }
}

TEST(MsysMangled, DriveLetterColonSlashAtTheStartOnly) {
  // Either letter case counts, and "Z:/" is the shortest match. "CC:/x" and " C:/x" have their
  // colon one place too late, and "C:\\x" lacks the forward slash.
  const struct {
    const char* body;
    bool mangled;
  } cases[] = {
      {"C:/Program Files/Git/gsd-plan-phase 19", true},
      {"C:/x", true},
      {"c:/x", true},
      {"Z:/", true},
      {"C:\\x", false},
      {"/c/x", false},
      {"C:", false},
      {"C:x", false},
      {"Program", false},
      {"", false},
      {"1:/x", false},
      {"CC:/x", false},
      {" C:/x", false},
      {"see C:/x", false},
      {"\xc3\x89:/x", false},  // a non-ASCII letter is no drive letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(is_msys_mangled(c.body), c.mangled);
  }
}

TEST(Blank, OnlyAsciiWhiteSpaceCountsAsEmpty) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\r\n\v\f"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank(std::string(1, '\0')));
  EXPECT_FALSE(is_blank("\xc2\xa0"));  // no-break space is content, not white space here
}

TEST(ParseNewAlarm, PicksTheBodySource) {
  // The double space in "a  b" comes from the empty middle word. After "--", even --message-file
  // and a second "--" are words of the body. "-" and "C:/x" are kept as paths, since they follow
  // --message-file. In the last row "--" comes first, which lets the agent id start with a dash.
  const struct {
    std::vector<std::string> args;
    BodySource source;
    std::string body;
    std::string message_file;
  } cases[] = {
      {{"test-id", "+1h"}, BodySource::standard_input, "", ""},
      {{"test-id", "+1h", "hello"}, BodySource::positional, "hello", ""},
      {{"test-id", "+1h", "hello", "big", "world"}, BodySource::positional, "hello big world", ""},
      {{"test-id", "+1h", "a", "", "b"}, BodySource::positional, "a  b", ""},
      {{"test-id", "+1h", "--", "-x", "--message-file", "--"}, BodySource::positional,
       "-x --message-file --", ""},
      {{"test-id", "+1h", "-"}, BodySource::positional, "-", ""},
      {{"test-id", "+1h", "C:\\x"}, BodySource::positional, "C:\\x", ""},
      {{"test-id", "+1h", "--", "/c/x"}, BodySource::positional, "/c/x", ""},
      {{"test-id", "+1h", "--message-file", "msg.txt"}, BodySource::message_file, "", "msg.txt"},
      {{"--message-file", "msg.txt", "test-id", "+1h"}, BodySource::message_file, "", "msg.txt"},
      {{"test-id", "--message-file", "-", "+1h"}, BodySource::message_file, "", "-"},
      {{"test-id", "+1h", "--message-file", "C:/x"}, BodySource::message_file, "", "C:/x"},
      {{"--", "-id", "+1h"}, BodySource::standard_input, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = parse_new_alarm(c.args);
    ASSERT_TRUE(parsed.ok()) << parsed.reason();
    const NewAlarmRequest& request = parsed.value();
    EXPECT_FALSE(request.help);
    EXPECT_EQ(request.body_source, c.source);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.message_file, c.message_file);
  }
}

TEST(ParseNewAlarm, KeepsAgentAndLead) {
  const auto parsed = parse_new_alarm({"test-id", "+90m", "x"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().agent_id, "test-id");
  EXPECT_EQ(parsed.value().lead, seconds(90 * 60));
}

TEST(ParseNewAlarm, HelpWinsOverTheRest) {
  // The last row also has an invalid id and time; help still succeeds because options are handled
  // before positional words are checked.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"test-id", "-h"}, {"bad id", "nope", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto parsed = parse_new_alarm(args);
    ASSERT_TRUE(parsed.ok()) << parsed.reason();
    EXPECT_TRUE(parsed.value().help);
  }
  // After "--" it is just a word of the body.
  const auto parsed = parse_new_alarm({"test-id", "+1h", "--", "--help"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_FALSE(parsed.value().help);
  EXPECT_EQ(parsed.value().body, "--help");
}

TEST(ParseNewAlarm, RejectsWithAClearReason) {
  // "--" is not counted as a word, so with "test-id" alone after it the time is still missing. The
  // form with "=" matches no option and is quoted whole. The last two rows put the body before and
  // after the option, as the clash is found in either order.
  const struct {
    std::vector<std::string> args;
    const char* reason_part;
  } cases[] = {
      {{}, "missing <agent-id>"},
      {{"test-id"}, "missing <when>"},
      {{"--", "test-id"}, "missing <when>"},
      {{"bad id", "+1h", "x"}, "invalid agent id \"bad id\""},
      {{"", "+1h", "x"}, "invalid agent id \"\""},
      {{"test-id", "1h", "x"}, "invalid <when> \"1h\""},
      {{"test-id", "+1h", "--bogus"}, "unknown option \"--bogus\""},
      {{"test-id", "+1h", "-x", "body"}, "unknown option \"-x\""},
      {{"test-id", "+1h", "--message-file=msg.txt"}, "unknown option \"--message-file=msg.txt\""},
      {{"test-id", "+1h", "--message-file"}, "--message-file needs a path"},
      {{"test-id", "+1h", "--message-file", ""}, "--message-file needs a path"},
      {{"test-id", "+1h", "--message-file", "a", "--message-file", "b"}, "more than once"},
      {{"test-id", "+1h", "body", "--message-file", "msg.txt"}, "cannot be used together"},
      {{"test-id", "+1h", "--message-file", "msg.txt", "--", "body"}, "cannot be used together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = parse_new_alarm(c.args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.reason().find(c.reason_part), std::string::npos) << parsed.reason();
  }
}

TEST(ParseNewAlarm, RejectsAMangledPositionalBody) {
  // The second row is split at its spaces, as an unquoted body would be; the drive prefix is in
  // the first word, so the joined text is still caught.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"},
           {"test-id", "+1h", "C:/Program", "Files/Git/gsd-plan-phase", "19"},
           {"test-id", "+1h", "c:/x"},
       }) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto parsed = parse_new_alarm(args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.reason().find("MSYS-mangled"), std::string::npos) << parsed.reason();
  }
  const auto parsed =
      parse_new_alarm({"test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"});
  EXPECT_EQ(parsed.reason(),
            "body looks MSYS-mangled (\"C:/Program Files/Git/gsd-plan-phase 19\"): a leading '/' was "
            "rewritten to a Windows path; pass the body on stdin or with --message-file");
}

}  // namespace
}  // namespace tav
