/*
 * Checks that text lands in the buffer installed on the printing thread, complete and in order,
 * whether it comes through the print functions or the standard streams, and that thread names are
 * kept per thread. The slot outlives a single test on the same thread, so each test that fills it
 * empties it again before it ends.
 */
#include "harness/core/capture.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "harness/core/stdio_capture.hpp"

namespace harness {
namespace {

// Copies the bytes under the same lock that printing takes to append them.
std::string take(const std::shared_ptr<CaptureBuffer>& buffer) {
  std::lock_guard lock(buffer->mutex);
  return buffer->bytes;
}

TEST(Capture, BothStreamsAndTheStandardStreamsLandInOneBufferInOrder) {
  // Another test here makes this call too, so it has to tolerate being repeated within one
  // process.
  route_standard_streams();
  auto buffer = std::make_shared<CaptureBuffer>();
  EXPECT_EQ(install_capture(buffer), nullptr);
  print_out("one\n");
  std::cerr << "two" << ' ' << 2 << '\n';
  print_err("three\n");
  std::cout << "four" << std::endl;
  std::clog << "five\n";
  EXPECT_EQ(remove_capture(), buffer);
  // The first removal moved the pointer out, which leaves the slot empty.
  EXPECT_EQ(remove_capture(), nullptr);
  EXPECT_EQ(take(buffer), "one\ntwo 2\nthree\nfour\nfive\n");
}

TEST(Capture, InstallHandsBackThePreviousBuffer) {
  auto first = std::make_shared<CaptureBuffer>();
  auto second = std::make_shared<CaptureBuffer>();
  install_capture(first);
  print_out("a");
  EXPECT_EQ(install_capture(second), first);
  print_out("b");
  // Installing a null buffer empties the slot, so later prints on this thread go to the console
  // again.
  EXPECT_EQ(install_capture(nullptr), second);
  EXPECT_EQ(take(first), "a");
  EXPECT_EQ(take(second), "b");
}

// Many threads printing at once: each buffer gets its own thread's lines, all of them, in order.
TEST(Capture, SlotsArePerThread) {
  route_standard_streams();
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::shared_ptr<CaptureBuffer>> buffers;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) buffers.push_back(std::make_shared<CaptureBuffer>());
  for (int t = 0; t < kThreads; ++t) {
    // Each thread holds its own copy of the shared pointer and never touches the vector.
    threads.emplace_back([t, buffer = buffers[t]] {
      install_capture(buffer);
      for (int i = 0; i < kLines; ++i) {
        // Alternating the two routes shows that neither holds text back: a delayed stream line
        // would land after the next print_out line.
        if (i % 2 == 0) {
          print_out(std::to_string(t) + ":" + std::to_string(i) + "\n");
        } else {
          std::cerr << t << ":" << i << "\n";
        }
      }
      remove_capture();
    });
  }
  // Joining first guarantees that all lines are in before the buffers are compared.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += std::to_string(t) + ":" + std::to_string(i) + "\n";
    EXPECT_EQ(take(buffers[t]), expected) << "thread " << t;
  }
}

TEST(ThreadName, IsPerThreadAndUnnamedByDefault) {
  std::string seen;
  // Uses a fresh thread because the default name can only be seen where no name was set before.
  std::thread([&seen] {
    seen = current_thread_name();
    set_current_thread_name("worker");
    seen += "/" + current_thread_name();
  }).join();
  EXPECT_EQ(seen, "<unnamed>/worker");
  EXPECT_NE(current_thread_name(), "worker");
  // The later naming wins, whichever way it was made.
  std::thread([&seen] {
    name_current_thread_main();
    seen = current_thread_name();
    set_current_thread_name("case");
    seen += "/" + current_thread_name();
    // Naming the thread main sets a flag that hides the stored "case"; the call before it had
    // cleared that flag.
    name_current_thread_main();
    seen += "/" + current_thread_name();
  }).join();
  EXPECT_EQ(seen, "main/case/main");
}

}  // namespace
}  // namespace harness
