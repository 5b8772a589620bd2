#pragma once
// Work a case leaves for its own thread to do after its result has been handed to the run loop.

#include <functional>

namespace harness {

// Registers `action` to run on the calling thread after the running case's result was sent, in order
// of registration (cleanup that outlives the body, much as thread-local destructors would). If an
// action fails, the remaining ones are skipped and the case's thread ends by panicking, which the
// run loop sees when it joins the thread: a case reported as passing then fails with "panicked after
// reporting success". A case run on the run-loop thread (no thread could be created) has no thread to
// join; there a failing action is reported and otherwise ignored. Outside a running case, returns
// false and drops `action`.
bool at_case_thread_end(std::function<void()> action);

}  // namespace harness
