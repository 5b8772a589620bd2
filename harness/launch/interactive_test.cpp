#include "harness/launch/interactive.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "harness/core/test_support.hpp"
#include "harness/launch/launch.hpp"
#include "platform/session.hpp"
#include "testsupport/e2e.hpp"

namespace harness {
namespace {

using namespace std::chrono_literals;

// How a tree ended by us ends: by SIGKILL on POSIX, with exit code 1 on Windows.
#ifdef _WIN32
constexpr const char* kEndedTree = "exit code 1";
#else
constexpr const char* kEndedTree = "killed by signal 9 (SIGKILL)";
#endif

// Launches of the platform layer's test child, on pipes and on a terminal. Where the system cannot
// start a launch on a terminal (the Windows build), the terminal's cases skip themselves with the
// reason, and the tests run on pipes alone.
class Interactive : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* child = std::getenv("PLATFORM_TEST_CHILD");
    if (child == nullptr) GTEST_SKIP() << "PLATFORM_TEST_CHILD is not set";
    child_ = child;
    platform::LaunchSpec probe;
    probe.program = child_;
    probe.args = {"exit", "0"};
    auto started = platform::Session::start(probe, platform::TerminalSize{});
    if (!started) no_terminal_ = started.error().debug();
  }
  // Pipes, and a terminal where there is one.
  std::vector<bool> modes() const {
    if (no_terminal_.empty()) return {false, true};
    std::cout << "[ SKIPPED  ] on a terminal: " << no_terminal_ << "\n";
    return {false};
  }
  LaunchCommand command(std::vector<std::string> args, bool terminal) const {
    LaunchCommand made(child_);
    for (std::string& word : args) made.arg(std::move(word));
    if (terminal) made.terminal(80, 24);
    return made;
  }
  std::string child_;
  std::string no_terminal_;  // why no launch on a terminal can start, when none can
};

using fixtures::failure_of;

TEST_F(Interactive, APromptIsAnsweredOnPipesAndOnATerminal) {
  for (const bool terminal : modes()) {
    SCOPED_TRACE(terminal ? "terminal" : "pipes");
    Interaction session(command({"prompt"}, terminal));
    session.expect(terminal ? "terminal" : "pipes").expect("name? ").send_line("Ada");
    session.expect_match("hello [A-Z][a-z]+");
    const LaunchOutput done = session.wait();
    expect_success(done);
    if (terminal) {
      // One stream, as the terminal shows it: the answer echoed, line ends as "\r\n", stderr within.
      EXPECT_EQ(done.stdout_bytes, "terminal\r\nname? Ada\r\nhello Ada\r\nbye\r\n");
      EXPECT_EQ(done.stderr_bytes, "");
      ASSERT_TRUE(done.terminal.has_value());
    } else {
      EXPECT_EQ(done.stdout_bytes, "pipes\nname? hello Ada\n");
      EXPECT_EQ(done.stderr_bytes, "bye\n");
      EXPECT_FALSE(done.terminal.has_value());
    }
    EXPECT_EQ(done.stdin_bytes, "Ada\n");
    // Waiting again gives the same finished launch.
    EXPECT_EQ(session.wait().stdout_bytes, done.stdout_bytes);
  }
}

// Closing the input is the end of file on both: a pipe closes, a terminal gets Ctrl-D, twice after
// an unfinished line (once to pass the line on).
TEST_F(Interactive, ClosingTheInputEndsItOnPipesAndOnATerminal) {
  struct Case {
    bool terminal;
    std::string typed;
    std::uint32_t code;
    std::string last_line;
  };
  for (const Case& c : std::vector<Case>{{false, "", 3, "no name"},
                                         {true, "", 3, "no name"},
                                         {false, "Ad", 0, "hello Ad"},
                                         {true, "Ad", 0, "hello Ad"}}) {
    if (c.terminal && !no_terminal_.empty()) continue;
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "pipes") + " after \"" + c.typed + "\"");
    Interaction session(command({"prompt"}, c.terminal));
    session.expect("name? ").send(c.typed).close_input().close_input();
    const LaunchOutput done = session.wait(10s);
    expect_exit_code(done, c.code);
    expect_stdout_contains(done, c.last_line);
  }
}

TEST_F(Interactive, TheChildSeesTheTerminalsSize) {
  if (!no_terminal_.empty()) GTEST_SKIP() << no_terminal_;
  LaunchOutput sized = LaunchCommand(child_).arg("size").terminal(100, 37).run_or_fail();
  EXPECT_EQ(sized.stdout_bytes, "100x37\r\n");
  EXPECT_EQ(LaunchCommand(child_).arg("size").run_or_fail().stdout_bytes, "none\n");
  // A check names the one stream of a terminal once, with its size.
  const std::string message = failure_of([&] { expect_stderr_contains(sized, "x"); });
  EXPECT_NE(message.find("\n  terminal 100x37: \"100x37\\r\\n\""), std::string::npos) << message;
  EXPECT_EQ(message.find("stdout:"), std::string::npos) << message;
}

// Each failed wait says what it waited for, how the child stands and everything received so far.
TEST_F(Interactive, AFailedWaitShowsWhatArrived) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool terminal;
    std::function<void(Interaction&)> steps;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      // Long enough for the prompt to come first where starting a program is slow (wine).
      {"text that never comes", {"prompt"}, false,
       [](Interaction& s) { s.expect("password: ", 2s); },
       {"expected \"password: \" within 2 s\n", "command: ", "status: still running", "stdout: \"pipes\\nname? \"",
        "stderr: \"\""}},
      {"text that never comes, on a terminal", {"prompt"}, true,
       [](Interaction& s) { s.expect("password: ", 300ms); },
       {"expected \"password: \" within 0.3 s\n", "terminal 80x24: \"terminal\\r\\nname? \""}},
      {"a child that exits first", {"exit", "3"}, false,
       [](Interaction& s) { s.expect("ready"); },
       {"expected \"ready\", but the output ended first\n", "status: exit code 3"}},
      {"a child that prints nothing", {"sleep", "30"}, true,
       [](Interaction& s) { s.expect_match("\\d+ items", 200ms); },
       {"expected a match for \"\\\\d+ items\" within 0.2 s\n", "terminal 80x24: \"\""}},
      {"the same prompt waited for twice", {"prompt"}, false,
       [](Interaction& s) { s.expect("name? ").expect("name? ", 200ms); },
       {"expected \"name? \" within 0.2 s\n", "stdout after byte 12 (the previous match's end): \"\""}},
      {"a pattern that never compiles", {"sleep", "30"}, false,
       [](Interaction& s) { s.expect_match("(unclosed", 30s); },
       {"(unclosed"}},
      {"input after the end", {"prompt"}, false,
       [](Interaction& s) {
         s.send_line("Ada").wait();
         s.send("more");
       },
       {"cannot send \"more\": the program has ended\n", "status: exit code 0", "stdin: \"Ada\\n\""}},
      {"the end that does not come in time", {"sleep", "30"}, false,
       [](Interaction& s) { s.wait(200ms); },
       {"expected the program to end within 0.2 s\n", "status: still running"}},
  };
  for (const Case& c : cases) {
    if (c.terminal && !no_terminal_.empty()) continue;
    SCOPED_TRACE(c.name);
    Interaction session(command(c.args, c.terminal));
    const auto start = std::chrono::steady_clock::now();
    const std::string message = failure_of([&] { c.steps(session); });
    for (const std::string& part : c.shown) EXPECT_NE(message.find(part), std::string::npos) << message;
    // No wait outlasts its own limit by much (the pattern's refusal waits for nothing at all).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  }
}

// The launch's time limit ends the tree while the case waits, and the wait says so.
TEST_F(Interactive, TheTimeLimitEndsTheLaunchWhileACaseWaits) {
  for (const bool terminal : modes()) {
    SCOPED_TRACE(terminal ? "terminal" : "pipes");
    Interaction session(command({"prompt"}, terminal).time_limit(2s));
    session.expect("name? ");
    const std::string message = failure_of([&] { session.expect("password: ", 60s); });
    EXPECT_NE(message.find("command timed out after 2 s while waiting for \"password: \"\n"), std::string::npos)
        << message;
    EXPECT_NE(message.find(std::string("status: ") + kEndedTree), std::string::npos) << message;
  }
}

// Nothing of the tree outlives the interaction: dropped early, its tree is ended; stop() ends it.
TEST_F(Interactive, TheTreeEndsWithTheInteraction) {
  for (const bool terminal : modes()) {
    SCOPED_TRACE(terminal ? "terminal" : "pipes");
    std::uint64_t grandchild = 0;
    {
      // The grandchild holds the child's output, sleeping; the child exits at once.
      Interaction session(command({"tree", "keep", "60"}, terminal));
      session.expect("\n");
      grandchild = std::stoull(session.received());
    }
    EXPECT_TRUE(e2e::ended_by(grandchild, std::chrono::steady_clock::now() + 10s));

    Interaction stopped(command({"sleep", "60"}, terminal));
    stopped.stop();
    const LaunchOutput done = stopped.wait(10s);
    EXPECT_EQ(describe_exit(done.status), kEndedTree);
  }
}

// A child that floods both outputs while no one reads is drained by the wait for its end.
TEST_F(Interactive, HugeOutputWhileNobodyWaitsIsKept) {
  Interaction piped(command({"flood", "4"}, false));
  const LaunchOutput done = piped.wait(60s);
  EXPECT_EQ(done.stdout_bytes, std::string(4 << 20, 'o'));
  EXPECT_EQ(done.stderr_bytes, std::string(4 << 20, 'e'));

  if (modes().size() == 2) {
    Interaction on_terminal(command({"flood", "1"}, true));
    on_terminal.expect(std::string(1000, 'e'), 60s);
    EXPECT_EQ(on_terminal.wait(60s).stdout_bytes.size(), std::size_t{2} << 20);
  }
}

}  // namespace
}  // namespace harness
