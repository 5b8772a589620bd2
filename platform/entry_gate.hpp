#pragma once
// EntryGate: admits callers into a stretch of work until it is closed; closing refuses later callers
// and waits until every one admitted has left. The child registry uses it so that its shutdown step
// sees every child whose creation had begun.
//
// A count under a mutex rather than a reader-writer lock: the mingw-w64 reader-writer lock (under
// std::shared_mutex) can let a writer in while readers still hold it.

#include <condition_variable>
#include <mutex>

namespace platform {

class EntryGate {
 public:
  // False once the gate is closed: the caller must not do the work. After true, call leave().
  bool enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++inside_;
    return true;
  }

  void leave() {
    std::lock_guard lock(mutex_);
    if (--inside_ == 0 && closed_) all_left_.notify_all();
  }

  // Returns once every admitted caller has left; no caller is admitted afterwards.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    all_left_.wait(lock, [this] { return inside_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_left_;
  int inside_ = 0;
  bool closed_ = false;
};

}  // namespace platform
