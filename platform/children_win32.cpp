// children: ending and waiting for a child and its job object on Windows, through their handles.
#include <algorithm>

#include "platform/children.hpp"
#include "platform/win32.hpp"

namespace platform::children {
namespace {

HANDLE handle_of(std::intptr_t id) { return reinterpret_cast<HANDLE>(id); }

}  // namespace

// Exit code 1, as for a failure: the tree did not finish its work.
void terminate_tree(const Child& child) {
  if (child.tree != 0 && ::TerminateJobObject(handle_of(child.tree), 1)) return;
  ::TerminateProcess(handle_of(child.id), 1);
}

Result<bool> wait_until_ended(ChildId id, std::optional<std::chrono::steady_clock::time_point> deadline) {
  using namespace std::chrono;
  for (;;) {
    DWORD wait_ms = INFINITE;
    if (deadline) {
      const auto left = duration_cast<milliseconds>(*deadline - steady_clock::now()).count() + 1;
      // Below INFINITE; a longer wait comes back here to wait the rest.
      wait_ms = static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
    }
    const DWORD waited = ::WaitForSingleObject(handle_of(id), wait_ms);
    if (waited == WAIT_OBJECT_0) return true;
    if (waited != WAIT_TIMEOUT) return win32::last_error("WaitForSingleObject");
    if (steady_clock::now() >= *deadline) return false;
  }
}

// A handle keeps its process's exit code; there is nothing to take. Closing the job handle ends what
// is still in the job, the last thing its kill-on-close limit does.
Result<int> reap(const Child& child) {
  Result<bool> ended = wait_until_ended(child.id, std::nullopt);
  if (child.tree != 0) ::CloseHandle(handle_of(child.tree));
  if (!ended) return ended.error();
  return 0;
}

}  // namespace platform::children
