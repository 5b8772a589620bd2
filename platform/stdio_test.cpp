// Tests of the raw standard-stream writes on every platform: the bytes arrive whole, and failures come
// back as errors. stdio_posix_test.cpp adds a full device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#ifdef _WIN32
#include "platform/win32.hpp"
#else
#include <unistd.h>
#endif

#include "platform/stdio.hpp"

namespace platform {
namespace {

// A pipe whose write end stands in for one standard stream while the object lives. The only
// platform code of these tests: making the pipe and swapping the stream.
class StreamPipe {
 public:
  explicit StreamPipe(StdStream stream) : stream_(stream) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ok_ = ::CreatePipe(&read, &write, nullptr, 0) != 0;
    read_ = reinterpret_cast<std::intptr_t>(read);
    write_ = reinterpret_cast<std::intptr_t>(write);
    saved_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(id()));
    if (ok_) ::SetStdHandle(id(), write);
#else
    int fds[2];
    ok_ = ::pipe(fds) == 0;
    if (!ok_) return;
    read_ = fds[0];
    write_ = fds[1];
    saved_ = ::dup(id());
    ::dup2(fds[1], id());
#endif
  }
  ~StreamPipe() {
    restore();
    close_reader();
  }
  StreamPipe(const StreamPipe&) = delete;
  StreamPipe& operator=(const StreamPipe&) = delete;

  bool ok() const { return ok_; }

  // Puts the stream back and closes our write end, so that the reader sees the end.
  void restore() {
    if (!ok_ || write_ == -1) return;
#ifdef _WIN32
    ::SetStdHandle(id(), reinterpret_cast<HANDLE>(saved_));
    ::CloseHandle(reinterpret_cast<HANDLE>(write_));
#else
    ::dup2(static_cast<int>(saved_), id());
    ::close(static_cast<int>(saved_));
    ::close(static_cast<int>(write_));
#endif
    write_ = -1;
  }

  void close_reader() {
    if (!ok_ || read_ == -1) return;
#ifdef _WIN32
    ::CloseHandle(reinterpret_cast<HANDLE>(read_));
#else
    ::close(static_cast<int>(read_));
#endif
    read_ = -1;
  }

  // Everything written until the write end closes.
  std::string read_to_end() {
    std::string bytes;
    char chunk[4096];
    for (;;) {
#ifdef _WIN32
      DWORD n = 0;
      if (!::ReadFile(reinterpret_cast<HANDLE>(read_), chunk, sizeof chunk, &n, nullptr) || n == 0) return bytes;
#else
      const ssize_t n = ::read(static_cast<int>(read_), chunk, sizeof chunk);
      if (n <= 0) return bytes;
#endif
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
#ifdef _WIN32
  DWORD id() const { return stream_ == StdStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE; }
#else
  int id() const { return stream_ == StdStream::out ? STDOUT_FILENO : STDERR_FILENO; }
#endif

  StdStream stream_;
  bool ok_ = false;
  std::intptr_t read_ = -1;
  std::intptr_t write_ = -1;
  std::intptr_t saved_ = -1;
};

TEST(WriteStd, AllBytesReachTheStreamInOrder) {
  // Larger than a pipe's buffer and than the pieces a console write is cut into.
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  for (StdStream stream : {StdStream::out, StdStream::err}) {
    std::string received;
    Status status;
    {
      StreamPipe pipe(stream);
      ASSERT_TRUE(pipe.ok());
      std::thread reader([&] { received = pipe.read_to_end(); });
      EXPECT_FALSE(is_terminal(stream));
      status = write_std(stream, bytes);
      EXPECT_FALSE(write_std(stream, "").has_value());
      pipe.restore();
      reader.join();
    }
    EXPECT_FALSE(status.has_value()) << status->debug();
    EXPECT_EQ(received, bytes);
  }
}

TEST(WriteStd, AStreamWhoseReaderIsGoneIsBrokenPipeNotDeath) {
  ignore_broken_pipe_signal();
  ignore_broken_pipe_signal();
  Status status;
  {
    StreamPipe pipe(StdStream::err);
    ASSERT_TRUE(pipe.ok());
    pipe.close_reader();
    status = write_std(StdStream::err, "nobody reads this");
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, ErrorKind::broken_pipe) << status->debug();
  EXPECT_EQ(status->context, "write stderr");
}

}  // namespace
}  // namespace platform
