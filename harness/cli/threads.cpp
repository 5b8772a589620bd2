/*
 * Chooses the thread count: a positive TEST_THREADS wins, otherwise the platform's figure is used,
 * and a zero or unreadable setting ends in a panic through fail.
 */
#include <string>

#include "harness/core/parse_number.hpp"
#include "harness/cli/parse.hpp"
#include "harness/core/panic.hpp"
#include "platform/sysinfo.hpp"

namespace harness {

std::optional<std::size_t> configured_thread_count(const EnvLookup& env) {
  if (auto value = env("TEST_THREADS")) {
    auto read = read_usize(*value);
    if (!read.value || *read.value == 0) fail("TEST_THREADS is `" + *value + "`, should be a positive integer.");
    return *read.value;
  }
  return std::nullopt;
}

std::size_t default_thread_count(const EnvLookup& env) {
  if (auto configured = configured_thread_count(env)) return *configured;
  std::size_t processors = platform::available_parallelism();
  // A reported count of zero becomes 1, so the result is never zero.
  return processors == 0 ? 1 : processors;
}

}  // namespace harness
