// children: ending and waiting for a child on Windows, through its process handle.
#include "platform/children.hpp"
#include "platform/win32.hpp"

namespace platform::children {
namespace {

HANDLE handle_of(ChildId id) { return reinterpret_cast<HANDLE>(id); }

}  // namespace

// Exit code 1, as for a failure: the child did not finish its work.
void terminate_now(ChildId id) { ::TerminateProcess(handle_of(id), 1); }

Status wait_until_ended(ChildId id) {
  if (::WaitForSingleObject(handle_of(id), INFINITE) != WAIT_OBJECT_0) return win32::last_error("WaitForSingleObject");
  return std::nullopt;
}

// A handle keeps its process's exit code; there is nothing to take.
Result<int> reap(ChildId id) {
  if (Status status = wait_until_ended(id)) return *status;
  return 0;
}

}  // namespace platform::children
