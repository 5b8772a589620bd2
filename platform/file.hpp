#pragma once
// A file opened for writing, unbuffered: each write goes straight to the OS.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform {

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Creates `path`, or empties it when it exists, for writing.
  static Result<File> create(const std::string& path);

  // Writes all bytes.
  Status write_all(std::string_view bytes);
  // Closes the file; safe to call twice.
  void reset();
  bool is_open() const;

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace platform
