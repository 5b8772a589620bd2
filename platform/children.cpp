// children: the registry of live children and its shutdown step, shared by every platform.
#include "platform/children.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "platform/entry_gate.hpp"
#include "platform/shutdown.hpp"

namespace platform::children {
namespace {

// Children are created concurrently: a start can take milliseconds (on POSIX the launching thread waits
// until the child has executed its program), and the cases of a run launch at the same time. Each
// creation passes `creating` from before it starts until its child is registered; the shutdown step
// closes it, so it sees every child created and no creation begins after it.
struct Registry {
  EntryGate creating;
  std::mutex mutex;
  // Each live child, with its status once the shutdown step has reaped it.
  std::map<ChildId, std::optional<Result<int>>> live;
};

void end_all_children();

// Never destroyed: threads abandoned by an early stop may reach it while the process exits.
Registry& registry() {
  static Registry* const made = [] {
    auto* r = new Registry;
    if (!on_shutdown(ShutdownStage::end_children, end_all_children)) r->creating.close();
    return r;
  }();
  return *made;
}

// Terminates every child first and reaps them afterwards, so they all die at once rather than one
// after another. With the gate closed and the lock held throughout, no child starts, and none is
// reaped by its launching thread under our feet.
void end_all_children() {
  Registry& r = registry();
  r.creating.close();
  std::lock_guard lock(r.mutex);
  for (auto& [id, status] : r.live) {
    if (!status) terminate_now(id);
  }
  for (auto& [id, status] : r.live) {
    if (!status) status = reap(id);
  }
}

}  // namespace

Result<ChildId> create_tracked(const std::function<Result<ChildId>()>& create) {
  Registry& r = registry();
  const auto refused = [] {
    return Error::custom(ErrorKind::interrupted, "the program is shutting down: no new process is started");
  };
  // Held until the child is registered; it leaves the gate however the creation ends, an exception
  // included, or the shutdown would wait forever.
  const std::optional<EntryGate::Pass> pass = r.creating.enter();
  if (!pass) return refused();
  Result<ChildId> id = create();
  if (id) {
    std::lock_guard lock(r.mutex);
    r.live.emplace(id.value(), std::nullopt);
  }
  return id;
}

Result<int> await_tracked(ChildId id) {
  // Outside the lock, which the shutdown step holds while it ends the children.
  Status ended = wait_until_ended(id);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.live.find(id);
  if (it == r.live.end()) return Error::custom(ErrorKind::invalid_input, "not a tracked child");
  std::optional<Result<int>> reaped = std::move(it->second);
  r.live.erase(it);
  if (reaped) return std::move(*reaped);
  if (ended) return *ended;
  return reap(id);
}

}  // namespace platform::children
