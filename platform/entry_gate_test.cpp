// Tests of the entry gate: closing waits for every caller admitted and admits none afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/entry_gate.hpp"

namespace platform {
namespace {

// Callers are still at work inside when the gate is closed. A reader-writer lock that lets its writer
// in beside readers fails this within a few hundred rounds.
TEST(EntryGate, ClosingWaitsForEveryCallerInsideAndAdmitsNoneAfter) {
  for (int round = 0; round < 150; ++round) {
    EntryGate gate;
    std::atomic<int> inside{0};
    std::atomic<int> admitted{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
      callers.emplace_back([&] {
        std::optional<EntryGate::Pass> pass = gate.enter();
        if (!pass) return;
        ++inside;
        ++admitted;
        // Long enough that the closer gets to wait for it, however loaded the machine: a sleep, where
        // spinning on yield could take minutes when other programs fill every processor.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
        pass.reset();
      });
    }
    while (admitted.load() == 0) std::this_thread::yield();
    gate.close();
    EXPECT_EQ(inside.load(), 0) << "round " << round;
    EXPECT_FALSE(gate.enter().has_value());
    for (auto& caller : callers) caller.join();
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace platform
