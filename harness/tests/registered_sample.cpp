// A program as a user of the package writes it: cases registered with the short markers, run by the
// ready-made main of harness_main. registered_e2e_test.cpp runs it and reads what users would see.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness/harness.hpp"
#include "harness/launch/check.hpp"
#include "harness/launch/launch.hpp"
#include "harness/launch/sandbox.hpp"
#include "harness/launch/snapshot.hpp"

namespace registered {

TEST(check_shows_both_sides) {
  const std::string listed = "1. buy milk\n";
  CHECK(listed.size() == 12u);
  CHECK(listed == "1. buy milk\n2. call Ann\n");
}

TEST(exception_names_its_type) { throw std::runtime_error("the list file is corrupt"); }

struct Sum {
  const char* name;
  int a, b, total;
};
const Sum kSums[] = {{"small", 1, 2, 3}, {"wrong", 2, 2, 5}};

TEST_TABLE(sums, kSums) { CHECK(row.a + row.b == row.total); }

TEST(skipped_at_run_time) { harness::skip("needs a feature this machine lacks"); }

// Only the case's own thread can end it: a skip on another thread ends the process, named.
TEST(skip_on_another_thread, ignore("aborts the process on purpose")) {
  std::thread([] { harness::skip("no\nfeature"); }).join();
}

// The launched program is the platform tests' child, named by the end-to-end test.
TEST(output_check_explains) {
  const char* child = std::getenv("REGISTERED_CHILD");
  if (child == nullptr) harness::skip("REGISTERED_CHILD is not set");
  const harness::SandboxHome home = harness::create_sandbox_home();
  const harness::LaunchOutput output =
      harness::LaunchCommand(child).arg("echo").stdin_bytes("10\n9\n").env_clear({"SYSTEMROOT"}).run_or_fail();
  harness::expect_stdout_eq(output, "9\n10\n");
}

// A case with a home that ends as the end-to-end test says: "skip", "fail", else it passes.
TEST(home_then_an_ending) {
  const char* ending = std::getenv("REGISTERED_ENDING");
  if (ending == nullptr) harness::skip("REGISTERED_ENDING is not set");
  const harness::SandboxHome home = harness::create_sandbox_home();
  home.write("notes/today.txt", "buy milk\n");
  if (std::string(ending) == "skip") harness::skip("skipped with a home");
  CHECK(std::string(ending) != "fail");
}

// Kept where the end-to-end test says, so that it can look at what an update wrote.
TEST(snapshot_of_a_text) {
  const char* directory = std::getenv("REGISTERED_SNAPSHOTS");
  if (directory == nullptr) harness::skip("REGISTERED_SNAPSHOTS is not set");
  harness::set_snapshot_directory(directory);
  harness::expect_snapshot("line one\r\nline two\n", "sample");
}

}  // namespace registered
