#include "harness/core/skip.hpp"

namespace harness {
namespace {

// Per thread, since an exception unwinds the thread that threw it.
thread_local int skips_alive = 0;

}  // namespace

int live_skips() noexcept { return skips_alive; }

void CaseSkipped::count(int change) noexcept { skips_alive += change; }

}  // namespace harness
