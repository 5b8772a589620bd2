#pragma once
// The intake suite: the three scenarios of `tav new-alarm` and the registry that hands them to the harness.

#include <span>

#include "harness/core/descriptor.hpp"

namespace suite {

// A body given on standard input is accepted. Raises a test failure when the check does not hold.
void stdin_body_accepted();
// A body given in a file named by --message-file is accepted. Raises a test failure otherwise.
void message_file_body_accepted();
// A positional body mangled into a Windows path is rejected. Raises a test failure otherwise.
void positional_mangled_body_rejected();

// The registered cases, in ascending order of their names.
std::span<const harness::TestDescriptor> registry();

}  // namespace suite
