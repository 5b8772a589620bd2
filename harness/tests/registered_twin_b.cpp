// The other file registering `twin` (see registered_twin_a.cpp).
#include "harness/harness.hpp"

namespace other {
TEST(twin) {}
}  // namespace other
