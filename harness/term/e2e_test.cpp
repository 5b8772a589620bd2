// The colours of a program built on the harness (its self-test program) on a terminal described by TERM: the summary's "ok" in green, then the
// reset, with the bytes the description gives.
#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "testsupport/e2e.hpp"

namespace {

std::string program_path() { return e2e::built_program("HARNESS_SELFTEST"); }

// Runs a colour-forced run whose filter matches nothing, so that only the summary is written.
std::string run_summary(std::vector<std::pair<std::string, std::string>> env) {
  platform::LaunchSpec spec;
  spec.program = program_path();
  spec.args = {"--color", "always", "no_case_is_named_like_this"};
  spec.env_overrides = std::move(env);
  const platform::ProcessOutput output = e2e::run_built(spec);
  EXPECT_TRUE(output.success()) << output.stderr_bytes;
  return output.stdout_bytes;
}

class Colour : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_FAIL();
  }
};

TEST_F(Colour, XtermFromTheSystemDatabase) {
  std::string dir;
  for (const char* candidate : {"/usr/share/terminfo", "/lib/terminfo"}) {
    if (platform::exists(std::string(candidate) + "/x/xterm")) {
      dir = candidate;
      break;
    }
  }
  if (dir.empty()) GTEST_SKIP() << "no xterm entry on this machine";
  const std::string out = run_summary({{"TERM", "xterm"}, {"TERMINFO", dir}, {"MSYSCON", ""}});
  EXPECT_NE(out.find("\ntest result: \x1b[32mok\x1b(B\x1b[m. 0 passed; 0 failed;"), std::string::npos) << out;
}

TEST_F(Colour, MinttyWithoutAnEntry) {
  const std::string out = run_summary({{"TERM", "no-such-terminal"}, {"TERMINFO", "/nonexistent"},
                                       {"TERMINFO_DIRS", "/nonexistent"}, {"MSYSCON", "mintty.exe"}});
  EXPECT_NE(out.find("\ntest result: \x1b[32mok\x1b[0m. 0 passed;"), std::string::npos) << out;
}

// No description and no console on POSIX: the plain sink, so no escape at all.
TEST_F(Colour, PlainWithoutADescription) {
  const std::string out = run_summary({{"TERM", "no-such-terminal"}, {"TERMINFO", "/nonexistent"},
                                       {"TERMINFO_DIRS", "/nonexistent"}, {"MSYSCON", ""}});
  EXPECT_NE(out.find("\ntest result: ok. 0 passed;"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

}  // namespace
