#pragma once
// System information.

#include <cstddef>

namespace platform {

// Logical processors available to this process (the CPU affinity mask on Linux); 0 when unknown.
std::size_t available_parallelism();

}  // namespace platform
