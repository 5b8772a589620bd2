// Tests of the raw standard-stream writes: failures come back as errors.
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

TEST(WriteStd, FullDeviceIsStorageFull) {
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

TEST(WriteStd, ClosedPipeIsBrokenPipeNotDeath) {
  ignore_broken_pipe_signal();
  ignore_broken_pipe_signal();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  Status status;
  {
    Redirect redirect(STDERR_FILENO, fds[1]);
    status = write_std(StdStream::err, "nobody reads this");
  }
  ::close(fds[1]);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, ErrorKind::broken_pipe);
}

TEST(WriteStd, AllBytesReachThePipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Status status;
  {
    Redirect redirect(STDOUT_FILENO, fds[1]);
    status = write_std(StdStream::out, "captured");
    EXPECT_FALSE(is_terminal(StdStream::out));
  }
  ::close(fds[1]);
  EXPECT_FALSE(status.has_value());
  char buffer[32] = {};
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "captured");
  ::close(fds[0]);
}

}  // namespace
}  // namespace platform
