// One case that sleeps for three seconds: while it sleeps, the harness must not use the processor.
#include <chrono>
#include <thread>
#include <vector>

#include "bench/cases.hpp"
#include "harness/run/entry.hpp"

namespace {

void sleep_three_seconds() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

}  // namespace

int main() {
  const std::vector<harness::TestDescriptor> cases{
      bench_case("sleep_three_seconds", &harness::test_body<&sleep_three_seconds>)};
  return harness::test_main_static(cases);
}
