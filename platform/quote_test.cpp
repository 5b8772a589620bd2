// Tests of the Windows command-line quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace platform {
namespace {

TEST(QuoteWindowsCommandLine, Table) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"tav.exe"}, "tav.exe"},
      {{"tav.exe", "new-alarm", "test-id", "+1h"}, "tav.exe new-alarm test-id +1h"},
      {{"a", ""}, "a \"\""},
      {{"", ""}, "\"\" \"\""},
      {{"with space"}, "\"with space\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"line\nfeed"}, "\"line\nfeed\""},
      {{"vertical\vtab"}, "\"vertical\vtab\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"q\"uote"}, "\"q\\\"uote\""},
      // Backslashes are literal unless a quote follows them.
      {{"C:\\dir\\tav.exe"}, "C:\\dir\\tav.exe"},
      {{"C:\\my dir\\tav.exe"}, "\"C:\\my dir\\tav.exe\""},
      {{"a\\\\b"}, "a\\\\b"},
      // Backslashes before an escaped quote: doubled, plus one for the quote.
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
      {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},
      // Trailing backslashes inside quotes: doubled so the closing quote survives.
      {{"dir with space\\"}, "\"dir with space\\\\\""},
      {{"two \\\\"}, "\"two \\\\\\\\\""},
      // No quoting needed: trailing backslashes stay single.
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\Users\\x\\msg.txt"}, "C:\\Users\\x\\msg.txt"},
      {{"ünï côdé"}, "\"ünï côdé\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_windows_command_line(c.argv), c.line);
  }
}

}  // namespace
}  // namespace platform
