/*
 * Checks that a channel delivers what other threads send without loss or duplicates, through both
 * its blocking receive and its receive with a deadline. The tests use real threads and join them
 * before the channel they capture by reference goes out of scope.
 */
#include "harness/run/channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

TEST(Channel, EveryValueOfManyProducersArrivesOnce) {
  Channel<int> channel;
  constexpr int kProducers = 8;
  constexpr int kEach = 500;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&channel, p] {
      // Each producer sends its own range, so producer 1 sends 500 to 999 and the 4000 values are
      // distinct.
      for (int i = 0; i < kEach; ++i) channel.send(p * kEach + i);
    });
  }
  std::set<int> seen;
  for (int i = 0; i < kProducers * kEach; ++i) {
    // Mix both kinds of wait; the deadline is far enough never to matter.
    if (i % 2 == 0) {
      seen.insert(channel.receive());
    } else {
      auto value = channel.receive_until(Clock::now() + std::chrono::hours(1));
      ASSERT_TRUE(value);
      seen.insert(*value);
    }
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProducers * kEach));
  // As many values were taken as sent, so a further one here would be a duplicate.
  EXPECT_FALSE(channel.receive_until(Clock::now()));
}

TEST(Channel, AValueWaitingIsTakenEvenWhenTheDeadlineHasPassed) {
  Channel<int> channel;
  EXPECT_FALSE(channel.receive_until(Clock::now() - std::chrono::seconds(1)));
  channel.send(5);
  channel.send(6);
  // The 5 also shows that values leave in sending order.
  EXPECT_EQ(channel.receive_until(Clock::now() - std::chrono::seconds(1)), 5);
  EXPECT_EQ(channel.receive(), 6);
}

TEST(Channel, ADeadlineWaitWakesForASend) {
  Channel<std::string> channel;
  std::thread sender([&channel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.send("late");
  });
  EXPECT_EQ(channel.receive_until(Clock::now() + std::chrono::hours(1)), "late");
  sender.join();
}

}  // namespace
}  // namespace harness
