// Tests of named threads with a stack size, on every platform; thread_posix_test.cpp adds what the
// pthreads of POSIX show of the name and the stack.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/thread.hpp"

namespace platform {
namespace {

TEST(SpawnThread, RunsTheBodyOnAThreadOfItsOwn) {
  std::uint64_t seen_id = 0;
  auto thread = spawn_thread("stdin_body_accepted", 1 << 21, [&] { seen_id = current_thread_id(); });
  ASSERT_TRUE(thread.ok()) << thread.error().debug();
  EXPECT_TRUE(thread.value().joinable());
  EXPECT_FALSE(thread.value().join());
  EXPECT_FALSE(thread.value().joinable());
  EXPECT_FALSE(thread.value().join());
  EXPECT_NE(seen_id, 0u);
  EXPECT_NE(seen_id, current_thread_id());
  EXPECT_FALSE(Thread().joinable());
}

// Deeper than the default stack of either platform (1 MiB on Windows, 8 MiB on Linux): only a thread
// that got the requested size survives it.
__attribute__((noinline)) std::size_t touch_stack(std::size_t bytes) {
  volatile char buffer[64 * 1024];
  std::memset(const_cast<char*>(buffer), 1, sizeof buffer);
  if (bytes <= sizeof buffer) return buffer[0];
  return buffer[sizeof buffer - 1] + touch_stack(bytes - sizeof buffer);
}

TEST(SpawnThread, TheRequestedStackIsThere) {
  constexpr std::size_t kStack = 32u << 20;
  std::size_t sum = 0;
  auto thread = spawn_thread("deep", kStack, [&] { sum = touch_stack(12u << 20); });
  ASSERT_TRUE(thread.ok()) << thread.error().debug();
  EXPECT_FALSE(thread.value().join());
  EXPECT_GT(sum, 0u);

  // A tiny request is raised to what the OS needs, not refused.
  bool ran = false;
  auto tiny = spawn_thread("tiny", 1, [&] { ran = true; });
  ASSERT_TRUE(tiny.ok()) << tiny.error().debug();
  EXPECT_FALSE(tiny.value().join());
  EXPECT_TRUE(ran);
}

TEST(SpawnThread, ExceptionEscapingTheBodyMarksPanicked) {
  auto thrown = spawn_thread("thrower", 1 << 21, [] { throw std::runtime_error("boom"); });
  ASSERT_TRUE(thrown.ok());
  EXPECT_TRUE(thrown.value().join());
  auto non_standard = spawn_thread("thrower", 1 << 21, [] { throw 42; });
  ASSERT_TRUE(non_standard.ok());
  EXPECT_TRUE(non_standard.value().join());
}

TEST(SpawnThread, DroppedThreadIsDetachedAndStillRuns) {
  // Shared ownership: the detached thread may still be inside set_value when we return.
  auto release = std::make_shared<std::promise<void>>();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    auto thread = spawn_thread("detached", 1 << 21, [release, done] {
      release->get_future().wait();
      done->set_value();
    });
    ASSERT_TRUE(thread.ok());
    Thread moved = std::move(thread.value());
    EXPECT_TRUE(moved.joinable());
    EXPECT_FALSE(thread.value().joinable());
    // Moving onto a running thread's owner detaches the thread it held.
    Thread other;
    other = std::move(moved);
    EXPECT_TRUE(other.joinable());
  }
  release->set_value();
  finished.wait();
}

}  // namespace
}  // namespace platform
