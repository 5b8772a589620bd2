// Tests of named threads with a stack size.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "platform/thread.hpp"

namespace platform {
namespace {

std::string own_os_name() {
  char name[64] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return name;
}

std::size_t own_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
    ::pthread_attr_getstacksize(&attr, &size);
    ::pthread_attr_destroy(&attr);
  }
  return size;
}

TEST(SpawnThread, NameStackAndId) {
  struct Case {
    std::string name;
    std::string os_name;
  };
  const Case cases[] = {
      {"short", "short"},
      {"stdin_body_accepted", "stdin_body_acce"},     // the kernel keeps 15 bytes
      {"exactly15bytes_", "exactly15bytes_"},
      {"abcdefghijklmnö_tail", "abcdefghijklmn"},  // never half a UTF-8 character
  };
  for (const Case& c : cases) {
    std::string seen_name;
    std::size_t seen_stack = 0;
    std::uint64_t seen_id = 0;
    constexpr std::size_t kStack = 3 * 1024 * 1024 + 1;
    auto thread = spawn_thread(c.name, kStack, [&] {
      seen_name = own_os_name();
      seen_stack = own_stack_size();
      seen_id = current_thread_id();
    });
    ASSERT_TRUE(thread.ok()) << thread.error().debug();
    EXPECT_FALSE(thread.value().join());
    EXPECT_FALSE(thread.value().joinable());
    EXPECT_EQ(seen_name, c.os_name);
    EXPECT_GE(seen_stack, kStack);
    EXPECT_NE(seen_id, 0u);
    EXPECT_NE(seen_id, current_thread_id());
  }
  EXPECT_EQ(current_thread_id(), static_cast<std::uint64_t>(::gettid()));
}

TEST(SpawnThread, TinyStackIsRaisedToTheMinimum) {
  bool ran = false;
  auto thread = spawn_thread("tiny", 1, [&] {
    ran = own_stack_size() >= static_cast<std::size_t>(PTHREAD_STACK_MIN);
  });
  ASSERT_TRUE(thread.ok()) << thread.error().debug();
  EXPECT_FALSE(thread.value().join());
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
  }
  release->set_value();
  finished.wait();
}

}  // namespace
}  // namespace platform
