#pragma once
// FileSink: a report written into a file of its own (the log file); WholeFileSink: one that must
// appear whole or not at all (the XML output file).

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

// A file that appears whole or not at all, for a document a reader must be able to parse (a JUnit
// file a test runner collects): the bytes go to `path` + ".partial" as they come, and close() renames
// that over `path`. A program that ends before (a termination request, a crash) leaves no file at
// `path`, which the runner then writes itself, rather than a document cut short.
class WholeFileSink final : public Sink {
 public:
  // Creates (or empties) the partial file; the OS error of the creation otherwise.
  static platform::Result<std::unique_ptr<WholeFileSink>> create(const std::string& path);
  WholeFileSink(platform::File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  platform::Status write(std::string_view bytes) override { return file_.write_all(bytes); }
  platform::Status flush() override { return std::nullopt; }
  platform::Status close() override;

 private:
  platform::File file_;
  std::string path_;
};

}  // namespace harness
