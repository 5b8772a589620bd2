#pragma once
// The result channel: many case threads send, the run loop alone receives.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace harness {

// An unbounded queue. Receivers sleep on a condition variable; nothing here polls.
template <class T>
class Channel {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Never blocks beyond the queue's lock.
  void send(T value) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(value));
    }
    ready_.notify_one();
  }

  // Waits as long as it takes for a value.
  T receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    return pop();
  }

  // Waits until `deadline` at most (not at all when it has passed); nothing when no value came.
  std::optional<T> receive_until(TimePoint deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return std::nullopt;
    return pop();
  }

 private:
  T pop() {
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
};

}  // namespace harness
