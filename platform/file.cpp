// file: the owner's moves and closed state, the same on every platform; opening, writing and closing
// are in file_posix.cpp and file_win32.cpp.
#include <utility>

#include "platform/file.hpp"

namespace platform {
namespace {

// -1 is no descriptor on POSIX and INVALID_HANDLE_VALUE on Windows.
constexpr std::intptr_t kClosed = -1;

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    reset();
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

File::~File() { reset(); }

bool File::is_open() const { return handle_ != kClosed; }

}  // namespace platform
