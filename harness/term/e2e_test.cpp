// The colours of a program built on the harness (its self-test program) on a terminal described by TERM: the summary's "ok" in green, then the
// reset, with the bytes the description gives.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include "harness/term/test_entry.hpp"
#include "platform/fs.hpp"
#include "platform/random.hpp"
#include "testsupport/e2e.hpp"

namespace {

std::string program_path() { return e2e::built_program("HARNESS_SELFTEST"); }

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs the program with `args` and returns its standard output; it must succeed.
std::string run(std::vector<std::string> args, Env env) {
  platform::LaunchSpec spec;
  spec.program = program_path();
  spec.args = std::move(args);
  spec.env_overrides = std::move(env);
  const platform::ProcessOutput output = e2e::run_built(spec);
  EXPECT_TRUE(output.success()) << output.stderr_bytes;
  return output.stdout_bytes;
}

// Runs a colour-forced run whose filter matches nothing, so that only the summary is written.
std::string run_summary(Env env) { return run({"--color", "always", "no_case_is_named_like_this"}, std::move(env)); }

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

// The summary of a run coloured by an entry whose reset is kReset, and the uncoloured one.
constexpr std::string_view kReset = "\x1b[0;10m";
const std::string kColouredSummary = "\ntest result: \x1b[32mok" + std::string(kReset) + ". 0 passed;";
const std::string kPlainSummary = "\ntest result: ok. 0 passed;";

// Terminfo directories of our own, removed afterwards; TERM is "xterm" unless a test says otherwise.
class Database : public Colour {
 protected:
  void SetUp() override {
    Colour::SetUp();
    if (HasFatalFailure()) return;
    auto base = platform::temp_dir();
    ASSERT_TRUE(base.ok());
    root_ = platform::join_path(base.value(), "term_e2e_" + std::to_string(platform::secure_random_u64().value_or(0)));
    ASSERT_FALSE(platform::create_dir(root_));
  }
  void TearDown() override {
    if (!root_.empty()) (void)platform::remove_all(root_);
  }

  // A working entry: 8 colours, setaf and setab, and `reset` as sgr0.
  static std::string entry(std::string_view reset = kReset) {
    harness::fixtures::EntryBuilder builder;
    builder.names = "xterm|entry of the test";
    builder.number("colors", 8)
        .string("sgr0", reset)
        .string("setaf", "\x1b[3%p1%dm")
        .string("setab", "\x1b[4%p1%dm");
    return builder.bytes();
  }

  // Makes `relative` (and its directories) below the root and returns its path.
  std::string make_path(const std::string& relative) {
    const std::string path = platform::join_path(root_, relative);
    const std::size_t slash = path.find_last_of("/\\");
    EXPECT_FALSE(platform::create_dir_all(path.substr(0, slash)));
    return path;
  }
  std::string add_file(const std::string& relative, const std::string& bytes) {
    const std::string path = make_path(relative);
    EXPECT_FALSE(platform::write_file(path, bytes));
    return path;
  }

  // The environment for a search of `first`, then `then`, and no fallback description.
  Env search(const std::string& first, const std::string& then, const std::string& term = "xterm") const {
    return {{"TERM", term},
            {"TERMINFO", platform::join_path(root_, first)},
            {"TERMINFO_DIRS", platform::join_path(root_, then)},
            {"MSYSCON", ""}};
  }

  std::string root_;
};

// A file larger than any compiled entry is no entry, even when it begins like one: the search goes on.
TEST_F(Database, AnOversizedFileIsPassedOver) {
  std::string large = entry("\x1b[0;11m");
  large.resize(40000, '\0');
#ifndef _WIN32
  // TERMINFO_DIRS is split at ":", so on Windows it cannot name a directory by its drive-letter path;
  // there only the entry that is passed over is checked, not the directory the search goes on to.
  add_file("first/x/xterm", large);
  add_file("then/x/xterm", entry());
  EXPECT_NE(run_summary(search("first", "then")).find(kColouredSummary), std::string::npos);
#endif
  add_file("only/x/xterm", large);
  const std::string out = run_summary(search("only", "nothing"));
  EXPECT_NE(out.find(kPlainSummary), std::string::npos) << out;
}

// TERM cannot name a file outside the terminfo directories.
TEST_F(Database, TermCannotLeaveTheDirectories) {
  add_file("outside/escape", entry());
  // "<db>/./../outside/escape" and "<db>/x/x/../../../outside/escape" both name the file outside.
  make_path("db/x/x/placeholder");
  for (const std::string term : {"../outside/escape", "x/../../../outside/escape"}) {
    const std::string out = run_summary(search("db", "db", term));
    EXPECT_NE(out.find(kPlainSummary), std::string::npos) << term << ": " << out;
  }
}

#ifndef _WIN32
// A FIFO where an entry would be never holds up a run or a listing, and is passed over.
TEST_F(Database, AFifoIsPassedOverWithoutWaiting) {
  make_path("first/x/placeholder");
  ASSERT_EQ(::mkfifo(platform::join_path(root_, "first/x/xterm").c_str(), 0600), 0);
  add_file("then/x/xterm", entry());
  EXPECT_NE(run_summary(search("first", "then")).find(kColouredSummary), std::string::npos);
  const std::string plain = run({"--color", "never", "no_case_is_named_like_this"}, search("first", "nothing"));
  EXPECT_NE(plain.find(kPlainSummary), std::string::npos) << plain;
  EXPECT_EQ(run({"--color", "always", "no_case_is_named_like_this"}, search("first", "nothing")).find('\x1b'),
            std::string::npos);
  EXPECT_NE(run({"--list"}, search("first", "nothing")).find(": test\n"), std::string::npos);
}
#endif

}  // namespace
