// harness_selftest_dynamic: hands the static entry a body that is not a plain function, which it
// must refuse before running anything.
#include <vector>

#include "harness/run/entry.hpp"

int main() {
  harness::TestDescriptor desc;
  desc.name = "bound_body";
  int calls = 0;
  desc.test_fn = harness::DynTestFn([&calls]() -> harness::TestResult {
    ++calls;
    return std::nullopt;
  });
  const std::vector<harness::TestDescriptor> cases{desc};
  return harness::test_main_static(cases);
}
