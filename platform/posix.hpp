#pragma once
// Helpers shared by the *_posix.cpp files only: the owner of a file descriptor. Never included by a
// neutral header.

#include <unistd.h>

namespace platform::posix {

// A move-only file descriptor; reset() is safe twice. Holds -1 when empty.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // No retry on EINTR: on Linux the descriptor is gone either way, and a retry could close a
  // descriptor that another thread has just been given.
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace platform::posix
