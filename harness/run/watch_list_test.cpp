#include "harness/run/watch_list.hpp"

#include <gtest/gtest.h>

namespace harness {
namespace {

using std::chrono::seconds;
using TimePoint = WatchList::TimePoint;

// Deadlines are start times plus the notice interval; the test makes up its own clock readings.
TEST(WatchList, HandsOutEntriesWhoseDeadlineHasComeInStartOrder) {
  const TimePoint t0{};
  WatchList watch;
  EXPECT_FALSE(watch.next_deadline());
  watch.push(7, t0 + kLongRunningAfter);
  watch.push(3, t0 + seconds(1) + kLongRunningAfter);
  watch.push(9, t0 + seconds(1) + kLongRunningAfter);
  watch.push(4, t0 + seconds(5) + kLongRunningAfter);

  EXPECT_EQ(watch.next_deadline(), t0 + seconds(60));
  EXPECT_TRUE(watch.take_due(t0 + seconds(59)).empty());
  EXPECT_EQ(watch.take_due(t0 + seconds(60)), (std::vector<std::size_t>{7}));  // not later than now
  EXPECT_EQ(watch.take_due(t0 + seconds(62)), (std::vector<std::size_t>{3, 9}));
  EXPECT_EQ(watch.next_deadline(), t0 + seconds(65));
  EXPECT_EQ(watch.take_due(t0 + seconds(600)), (std::vector<std::size_t>{4}));
  EXPECT_TRUE(watch.empty());
  EXPECT_TRUE(watch.take_due(t0 + seconds(601)).empty());
}

}  // namespace
}  // namespace harness
