#include "harness/run/entry.hpp"

namespace harness {

// Placeholder until the run loop lands.
int test_main_static(std::span<const TestDescriptor>) { return 0; }

}  // namespace harness
