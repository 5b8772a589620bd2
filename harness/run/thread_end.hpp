#pragma once
// Work a case leaves for its own thread to do after its body has ended.

#include <functional>

namespace harness {

// Registers `action` to run on the calling thread once the running case's body has ended and its
// outcome is decided, before its result goes to the run loop, in order of registration (cleanup that
// outlives the body, much as thread-local destructors would). If an action fails, it is reported, the
// remaining ones are skipped, and a case that passed fails with "panicked after reporting success"; a
// case run on the run-loop thread (no thread could be created) gets the same outcome. Outside a
// running case, returns false and drops `action`.
bool at_case_thread_end(std::function<void()> action);

}  // namespace harness
