// An example suite for `sort` as found on PATH: what a team writes to test a command-line program
// with the harness. Each case runs sort in a sealed launch inside a sandbox home of its own.
#include <string>
#include <string_view>

#include "harness/harness.hpp"
#include "harness/launch/check.hpp"
#include "harness/launch/launch.hpp"
#include "harness/launch/sandbox.hpp"
#include "harness/launch/snapshot.hpp"

namespace {

// A launch that depends on nothing of the machine but PATH: the C locale (so that the order is the
// same everywhere), the home as working directory and as HOME, no other inherited variable.
harness::LaunchCommand sealed(std::string program, const harness::SandboxHome& home) {
  harness::LaunchCommand command(std::move(program));
  command.env_clear({"PATH"}).env("LC_ALL", "C").env("HOME", home.path()).working_directory(home.path());
  return command;
}

// Skips the running case unless sort is GNU's, whose options and messages some cases rely on.
void require_gnu_sort(const harness::SandboxHome& home) {
  const auto version = sealed("sort", home).arg("--version").run();
  if (!version || version.value().stdout_bytes.find("GNU coreutils") == std::string::npos) {
    harness::skip("needs GNU sort");
  }
}

struct Order {
  std::string_view name;
  std::string_view flag;  // empty: none
  std::string_view input;
  std::string_view expected;
};

const Order kOrders[] = {
    {"bytes", "", "b\nB\na\n", "B\na\nb\n"},
    {"numeric", "-n", "10\n9\n100\n", "9\n10\n100\n"},
    {"reverse", "-r", "a\nc\nb\n", "c\nb\na\n"},
    {"unique", "-u", "b\na\nb\n", "a\nb\n"},
};

}  // namespace

// One case per row: sort_orders::bytes, sort_orders::numeric, ...
TEST_TABLE(sort_orders, kOrders, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  harness::LaunchCommand command = sealed("sort", home);
  if (!row.flag.empty()) command.arg(std::string(row.flag));
  const harness::LaunchOutput output = command.stdin_bytes(std::string(row.input)).run_or_fail();
  harness::expect_success(output);
  harness::expect_stdout_eq(output, row.expected);
  harness::expect_stderr_eq(output, "");
}

TEST(sorts_a_file_of_the_home_into_another, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  home.write("data/names.txt", "carol\nalice\nbob\n");
  // Relative paths: the child runs in the home.
  harness::expect_success(sealed("sort", home).args({"-o", "data/sorted.txt", "data/names.txt"}).run_or_fail());
  CHECK(home.read("data/sorted.txt") == "alice\nbob\ncarol\n");
}

TEST(a_missing_file_is_an_error, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  const harness::LaunchOutput output = sealed("sort", home).arg("no-such-file").run_or_fail();
  harness::expect_exit_code(output, 2);
  harness::expect_stderr_matches(output, "^sort: .*no-such-file.*: No such file or directory$");
  harness::expect_stdout_eq(output, "");
}

// GNU sort's message names the file by the path it was given; the snapshot holds it as [HOME].
TEST(a_disorder_is_reported_where_it_is, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  require_gnu_sort(home);
  home.write("list.txt", "a\nc\nb\n");
  const harness::LaunchOutput output = sealed("sort", home).args({"-c", home.file("list.txt")}).run_or_fail();
  harness::expect_exit_code(output, 1);
  harness::expect_snapshot(output.stderr_text(), "disorder_report", home);
}

TEST(version_sort_orders_release_numbers, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  require_gnu_sort(home);
  const harness::LaunchOutput output = sealed("sort", home).arg("-V").stdin_bytes("v1.10\nv1.9\nv1.2\n").run_or_fail();
  harness::expect_stdout_eq(output, "v1.2\nv1.9\nv1.10\n");
}

// The suite's own environment holds SORT_EXAMPLE_LEAK (CMakeLists.txt); a sealed launch keeps it out.
TEST(a_sealed_launch_inherits_only_what_it_keeps, kind(integration)) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  const harness::LaunchOutput output = sealed("env", home).run_or_fail();
  harness::expect_stdout_not_contains(output, "SORT_EXAMPLE_LEAK");
  harness::expect_stdout_matches(output, "^PATH=");
  harness::expect_stdout_matches(output, "^LC_ALL=C$");
}

// Wrong on purpose, to show the message a failed check prints: sort -n puts 9 before 10.
TEST(a_wrong_expectation_shows_a_diff, kind(integration), should_panic("standard output is not the expected text")) {
  const harness::SandboxHome home = harness::create_sandbox_home();
  const harness::LaunchOutput output = sealed("sort", home).arg("-n").stdin_bytes("10\n9\n").run_or_fail();
  harness::expect_stdout_eq(output, "10\n9\n");
}
