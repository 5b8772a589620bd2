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
  // Creates `path` as a new file for writing. Fails (kind already_exists) when anything is there, a
  // symbolic link included, which is never followed.
  static Result<File> create_new(const std::string& path);
  // Opens what is at `path` (links followed) for writing where it is, without emptying it: a device
  // or a FIFO, which is written through rather than replaced. Opening a FIFO waits for its reader.
  static Result<File> open_existing(const std::string& path);

  // Writes all bytes.
  Status write_all(std::string_view bytes);
  // Closes the file; safe to call twice.
  void reset();
  bool is_open() const;

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace platform
