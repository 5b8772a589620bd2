/*
 * Turns lookup and launch errors into recorded test failures plus a fallback value, and polls for
 * process exit.
 */
#include "testsupport/e2e.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/env.hpp"
#include "platform/pid.hpp"

namespace e2e {

std::string built_program(const char* variable) {
  const auto value = platform::get_env(variable);
  if (!value || value->empty()) {
    // ADD_FAILURE records the failure without returning; FAIL() would not compile in a non-void
    // function. The caller therefore carries on with the fallback.
    ADD_FAILURE() << variable << " names no program; run this test through CTest (ctest -R <name>)";
    return {};
  }
  return *value;
}

platform::ProcessOutput run_built(const platform::LaunchSpec& spec) {
  auto result = platform::run_process(spec);
  if (!result) {
    ADD_FAILURE() << "cannot run " << spec.program << ": " << result.error().debug();
    platform::ProcessOutput failed;
    failed.code = 255;
    return failed;
  }
  return std::move(result.value());
}

bool ended_by(std::uint64_t id, std::chrono::steady_clock::time_point deadline) {
  while (platform::process_running(id)) {
    // Checked only after a look at the process, so even a deadline already past gets one look.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace e2e
