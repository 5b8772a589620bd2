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
  struct Entry {
    Child child;
    std::optional<Result<int>> reaped;  // the status, once the shutdown step has reaped the child
  };
  EntryGate creating;
  std::mutex mutex;
  std::map<ChildId, Entry> live;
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

// Ends every tree first and reaps the children afterwards, so they all die at once rather than one
// after another. With the gate closed and the lock held throughout, no child starts, and none is
// reaped by its launching thread under our feet.
void end_all_children() {
  Registry& r = registry();
  r.creating.close();
  std::lock_guard lock(r.mutex);
  for (auto& [id, entry] : r.live) {
    if (!entry.reaped) terminate_tree(entry.child);
  }
  for (auto& [id, entry] : r.live) {
    if (!entry.reaped) entry.reaped = reap(entry.child);
  }
}

}  // namespace

Result<ChildId> create_tracked(const std::function<Result<Child>()>& create) {
  Registry& r = registry();
  const auto refused = [] {
    return Error::custom(ErrorKind::interrupted, "the program is shutting down: no new process is started");
  };
  // Held until the child is registered; it leaves the gate however the creation ends, an exception
  // included, or the shutdown would wait forever.
  const std::optional<EntryGate::Pass> pass = r.creating.enter();
  if (!pass) return refused();
  Result<Child> child = create();
  if (!child) return child.error();
  std::lock_guard lock(r.mutex);
  r.live.emplace(child.value().id, Registry::Entry{child.value(), std::nullopt});
  return child.value().id;
}

Result<bool> await_end(ChildId id, std::optional<std::chrono::steady_clock::time_point> deadline) {
  // Outside the lock, which the shutdown step holds while it ends the children.
  return wait_until_ended(id, deadline);
}

void end_tree(ChildId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.live.find(id);
  if (it != r.live.end() && !it->second.reaped) terminate_tree(it->second.child);
}

Result<int> finish_tracked(ChildId id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.live.find(id);
  if (it == r.live.end()) return Error::custom(ErrorKind::invalid_input, "not a tracked child");
  Registry::Entry entry = std::move(it->second);
  r.live.erase(it);
  if (entry.reaped) return std::move(*entry.reaped);
  // The child has ended, but not yet been reaped: on POSIX its pid still names the group, so the
  // signal can reach no one outside the tree.
  terminate_tree(entry.child);
  return reap(entry.child);
}

void end_all_trees_now() noexcept {
  Registry& r = registry();
  r.creating.close();
  std::lock_guard lock(r.mutex);
  for (auto& [id, entry] : r.live) {
    if (!entry.reaped) terminate_tree(entry.child);
  }
}

}  // namespace platform::children
