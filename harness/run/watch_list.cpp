/*
 * Takes due cases off the head, stopping at the first later deadline, so push order matters.
 */
#include "harness/run/watch_list.hpp"

namespace harness {

std::vector<std::size_t> WatchList::take_due(TimePoint now) {
  std::vector<std::size_t> due;
  while (!entries_.empty() && entries_.front().deadline <= now) {
    due.push_back(entries_.front().case_id);
    entries_.pop_front();
  }
  return due;
}

}  // namespace harness
