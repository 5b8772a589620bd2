#pragma once
// EntryGate: admits callers into a stretch of work until it is closed; closing refuses later callers
// and waits until every one admitted has left. The child registry uses it so that its shutdown step
// sees every child whose creation had begun.
//
// A count under a mutex rather than a reader-writer lock: the mingw-w64 reader-writer lock (under
// std::shared_mutex) can let a writer in while readers still hold it.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

class EntryGate {
 public:
  // An admitted caller's stay inside the gate; it leaves when the pass goes, however the work ends.
  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->leave();
    }

   private:
    friend class EntryGate;
    explicit Pass(EntryGate& gate) : gate_(&gate) {}
    EntryGate* gate_;
  };

  // Empty once the gate is closed: the caller must not do the work.
  std::optional<Pass> enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    ++inside_;
    return Pass(*this);
  }

  // Returns once every admitted caller has left; no caller is admitted afterwards.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    all_left_.wait(lock, [this] { return inside_ == 0; });
  }

 private:
  void leave() {
    std::lock_guard lock(mutex_);
    if (--inside_ == 0 && closed_) all_left_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable all_left_;
  int inside_ = 0;
  bool closed_ = false;
};

}  // namespace platform
