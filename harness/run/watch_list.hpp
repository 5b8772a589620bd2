#pragma once
// The watch list of the parallel run loop: when each started case is due for its long-running notice.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace harness {

// How long a case runs before the long-running notice; fixed, not a setting.
inline constexpr std::chrono::seconds kLongRunningAfter{60};

// Entries in start order. Deadlines only grow, since each is the start time plus the same interval,
// so the head is always the earliest.
class WatchList {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void push(std::size_t case_id, TimePoint deadline) { entries_.push_back({case_id, deadline}); }

  // The head's deadline, or nothing when the list is empty.
  std::optional<TimePoint> next_deadline() const {
    if (entries_.empty()) return std::nullopt;
    return entries_.front().deadline;
  }

  // Removes every entry from the head whose deadline is not later than `now`; their case ids, in order.
  std::vector<std::size_t> take_due(TimePoint now);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::size_t case_id;
    TimePoint deadline;
  };
  std::deque<Entry> entries_;
};

}  // namespace harness
