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
// file a test runner collects). create() finds where the document goes before anything is written:
// symbolic links at the path are followed to the file they name, and the bytes go to a temporary file
// of a name of its own beside that file, created new (never through something already there, a link
// or a file an earlier run left); close() renames it over the file, so a link at the path stays a
// link and the file it names gets the document. A program that ends before (a termination request, a
// crash) leaves the old file, or none, which the runner then writes itself, rather than a document
// cut short. What is neither a regular file nor a directory (a device, a FIFO) is written where it is,
// never replaced; a directory, or a place where no file can be created, is an error at create().
class WholeFileSink final : public Sink {
 public:
  // Prepares the file for `path` as above; the OS error otherwise, its context naming the path.
  static platform::Result<std::unique_ptr<WholeFileSink>> create(const std::string& path);
  // `temporary` empty: `file` is the target itself, written in place.
  WholeFileSink(platform::File file, std::string temporary, std::string target)
      : file_(std::move(file)), temporary_(std::move(temporary)), target_(std::move(target)) {}
  WholeFileSink(const WholeFileSink&) = delete;
  WholeFileSink& operator=(const WholeFileSink&) = delete;
  // A temporary file never renamed (the run stopped by an error) is removed.
  ~WholeFileSink() override;

  platform::Status write(std::string_view bytes) override { return file_.write_all(bytes); }
  platform::Status flush() override { return std::nullopt; }
  platform::Status close() override;

 private:
  platform::File file_;
  std::string temporary_;
  std::string target_;
};

}  // namespace harness
