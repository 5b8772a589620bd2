// The example suite: cases for the `notes` program, registered with the harness's markers and run
// with the harness's launch helpers. CTest names the program under test in NOTES_BIN.
#include <cstdlib>
#include <string>

#include "harness/harness.hpp"
#include "harness/launch/expect.hpp"
#include "harness/launch/interactive.hpp"
#include "harness/launch/launch.hpp"
#include "harness/launch/sandbox.hpp"
#include "harness/transcripts.hpp"

namespace {

// `notes` with HOME pointing at `home`.
harness::LaunchCommand notes(const harness::SandboxHome& home) {
  const char* program = std::getenv("NOTES_BIN");
  if (program == nullptr) harness::fail("NOTES_BIN does not name the notes program");
  harness::LaunchCommand command(program);
  command.env("HOME", home.path());
  return command;
}

}  // namespace

TEST(added_notes_are_listed_in_order, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  harness::expect_success(notes(home).args({"add", "buy", "milk"}).run_or_fail());
  harness::expect_success(notes(home).args({"add", "call Ann"}).run_or_fail());
  const harness::LaunchOutput listed = notes(home).arg("list").run_or_fail();
  harness::expect_success(listed);
  harness::expect_stdout_contains(listed, "1. buy milk\n2. call Ann\n");
}

TEST(an_empty_home_lists_nothing, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  const harness::LaunchOutput listed = notes(home).arg("list").run_or_fail();
  harness::expect_success(listed);
  if (!listed.stdout_bytes.empty()) harness::fail("expected no notes, got: " + listed.stdout_text());
}

TEST(add_without_text_is_a_usage_error, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  const harness::LaunchOutput output = notes(home).arg("add").run_or_fail();
  harness::expect_exit_code(output, 2);
  harness::expect_stderr_contains(output, "usage: notes");
}

// A check that must fail: the suite's own guard that a failed expectation is caught.
TEST(a_wrong_expectation_fails, kind(integration), should_panic("expected exit code 0")) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  harness::expect_success(notes(home).arg("remove").run_or_fail());
}

TEST(notes_survive_a_full_disk, kind(integration), ignore("needs a small file system to fill")) {}

// Each transcripts/*.transcript beside this file is a case too: its commands run in a home of their
// own, `notes` being the program built here (its path in NOTES_BIN), and print what the file says.
TRANSCRIPTS(sessions, "transcripts", {"notes", "NOTES_BIN"});

// `clear` asks before it removes anything, and only on a terminal: the case answers it there.
TEST(clear_asks_on_a_terminal_first, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  harness::expect_success(notes(home).args({"add", "buy", "milk"}).run_or_fail());
  harness::expect_exit_code(notes(home).arg("clear").run_or_fail(), 2);
  harness::Interaction clear(notes(home).arg("clear").terminal(80, 24));
  clear.expect("Remove 1 note(s)? [y/N] ").send_line("y").expect("removed");
  harness::expect_success(clear.wait());
  const harness::LaunchOutput listed = notes(home).arg("list").run_or_fail();
  if (!listed.stdout_bytes.empty()) harness::fail("expected no notes, got: " + listed.stdout_text());
}
