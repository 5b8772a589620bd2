#pragma once
// FileSink: a report written into a file of its own (the log file, the XML output file).

#include <memory>
#include <string>
#include <string_view>

#include "harness/term/sink.hpp"
#include "platform/error.hpp"
#include "platform/file.hpp"

namespace harness {

// Each write goes to the file at once, so there is nothing to flush.
class FileSink final : public Sink {
 public:
  // Creates (or empties) the file at `path`; the OS error of the creation otherwise.
  static platform::Result<std::unique_ptr<FileSink>> create(const std::string& path);
  explicit FileSink(platform::File file) : file_(std::move(file)) {}

  platform::Status write(std::string_view bytes) override { return file_.write_all(bytes); }
  platform::Status flush() override { return std::nullopt; }

 private:
  platform::File file_;
};

}  // namespace harness
