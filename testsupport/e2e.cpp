#include "testsupport/e2e.hpp"

#include <gtest/gtest.h>

#include "platform/env.hpp"

namespace e2e {

std::string built_program(const char* variable) {
  const auto value = platform::get_env(variable);
  if (!value || value->empty()) {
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

}  // namespace e2e
