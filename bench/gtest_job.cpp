// The main job as GoogleTest tests: the suite's three scenarios, each a TEST, run by GoogleTest's own
// main (one after another, as GoogleTest runs tests). The CLI is found as the suite finds it.
#include <gtest/gtest.h>

#include <string_view>
#include <variant>

#include "tests/pellimo.hpp"

namespace {

// Runs the suite's registered case `name` as the body of the calling GoogleTest test.
void run_registered(std::string_view name) {
  for (const harness::TestDescriptor& desc : suite::registry()) {
    if (desc.name != name) continue;
    const harness::TestResult result = std::get<harness::StaticTestFn>(desc.test_fn)();
    if (result) FAIL() << *result;
    return;
  }
  FAIL() << "the suite registers no case " << name;
}

}  // namespace

TEST(intake, message_file_body_accepted) { run_registered("message_file_body_accepted"); }
TEST(intake, positional_mangled_body_rejected) { run_registered("positional_mangled_body_rejected"); }
TEST(intake, stdin_body_accepted) { run_registered("stdin_body_accepted"); }
