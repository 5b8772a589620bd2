#pragma once
// Threads with a name and a stack size, joined with word of whether their body ended by throwing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.hpp"

namespace platform {

class Thread {
 public:
  Thread();
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  ~Thread();  // detaches a thread that was never joined

  // Waits for the thread; true when its body ended by an exception (caught at the thread's edge).
  bool join();
  bool joinable() const;

  struct State;

 private:
  friend Result<Thread> spawn_thread(std::string, std::size_t, std::function<void()>);
  std::unique_ptr<State> state_;
};

// Starts `body` on a new thread named `name` (the OS may keep a shortened copy) with `stack_size`
// bytes of stack. A refusal for lack of resources has kind would_block.
Result<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> body);

// The OS's numeric id of the calling thread (gettid / GetCurrentThreadId).
std::uint64_t current_thread_id();

// True once a Thread was destroyed or replaced before it was joined: its thread was abandoned and may
// still be running, or be ending, at any moment.
bool threads_abandoned();

}  // namespace platform
