// Tests of the raw standard-stream writes where POSIX has more to show: a full device.
#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/stdio.hpp"

namespace platform {
namespace {

// Points a standard descriptor somewhere else for one test and puts it back.
class Redirect {
 public:
  Redirect(int fd, int target) : fd_(fd), saved_(::dup(fd)) { ::dup2(target, fd); }
  ~Redirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

TEST(WriteStdPosix, FullDeviceIsStorageFull) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  std::fflush(stdout);
  Status status;
  {
    Redirect redirect(STDOUT_FILENO, full);
    status = write_std(StdStream::out, "lost");
  }
  ::close(full);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, ErrorKind::storage_full);
}

}  // namespace
}  // namespace platform
