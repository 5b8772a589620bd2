#pragma once
// The intake suite: the registry of the three scenarios of `tav new-alarm` (tests/pellimo.cpp).

#include <span>

#include "harness/core/descriptor.hpp"

namespace suite {

// The registered cases, in ascending order of their names: message_file_body_accepted,
// positional_mangled_body_rejected, stdin_body_accepted. Each runs its scenario and raises a test
// failure when a check does not hold.
std::span<const harness::TestDescriptor> registry();

}  // namespace suite
