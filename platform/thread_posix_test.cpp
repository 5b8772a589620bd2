// Tests of named threads where POSIX shows more: the name the kernel keeps, the stack pthreads reports,
// and the id gettid gives.
#include <gtest/gtest.h>

#include <string>

#include <pthread.h>
#include <unistd.h>

#include "platform/thread.hpp"

namespace platform {
namespace {

std::string own_os_name() {
  // Zero-filled, so a failed query yields an empty name; 64 bytes is well above the 16 that Linux
  // needs.
  char name[64] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return name;
}

// Asks pthreads for the attributes of the running thread, not the requested ones; 0 on failure,
// which fails the size checks of both tests.
std::size_t own_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
    ::pthread_attr_getstacksize(&attr, &size);
    ::pthread_attr_destroy(&attr);
  }
  return size;
}

TEST(SpawnThreadPosix, NameStackAndId) {
  struct Case {
    std::string name;
    std::string os_name;
  };
  // In the last case 14 letters precede the two-byte ö, so a cut at 15 bytes would split it and
  // the name ends at 14.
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
    // One byte over 3 MiB is no multiple of a page, so the size must be rounded up: with 4096-byte
    // pages, 3145729 becomes 3149824.
    constexpr std::size_t kStack = 3 * 1024 * 1024 + 1;
    auto thread = spawn_thread(c.name, kStack, [&] {
      seen_name = own_os_name();
      seen_stack = own_stack_size();
      seen_id = current_thread_id();
    });
    ASSERT_TRUE(thread.ok()) << thread.error().debug();
    // The join also makes the body's writes to the captured locals visible before they are read
    // below.
    EXPECT_FALSE(thread.value().join());
    EXPECT_FALSE(thread.value().joinable());
    EXPECT_EQ(seen_name, c.os_name);
    EXPECT_GE(seen_stack, kStack);
    EXPECT_NE(seen_id, 0u);
    EXPECT_NE(seen_id, current_thread_id());
  }
  EXPECT_EQ(current_thread_id(), static_cast<std::uint64_t>(::gettid()));
}

TEST(SpawnThreadPosix, TinyStackIsRaisedToTheMinimum) {
  bool ran = false;
  auto thread = spawn_thread("tiny", 1, [&] {
    // Stays false if the body never runs or its stack is below the minimum.
    ran = own_stack_size() >= static_cast<std::size_t>(PTHREAD_STACK_MIN);
  });
  ASSERT_TRUE(thread.ok()) << thread.error().debug();
  EXPECT_FALSE(thread.value().join());
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform
