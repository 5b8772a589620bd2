#include "harness/term/file_sink.hpp"

#include <utility>

#include "platform/fs.hpp"

namespace harness {

platform::Result<std::unique_ptr<FileSink>> FileSink::create(const std::string& path) {
  auto file = platform::File::create(path);
  if (!file) return file.error();
  return std::make_unique<FileSink>(std::move(file.value()));
}

platform::Result<std::unique_ptr<WholeFileSink>> WholeFileSink::create(const std::string& path) {
  auto file = platform::File::create(path + ".partial");
  if (!file) return file.error();
  return std::make_unique<WholeFileSink>(std::move(file.value()), path);
}

platform::Status WholeFileSink::close() {
  // Closed before the rename, which Windows refuses for a file still open.
  file_ = platform::File();
  return platform::replace_file(path_ + ".partial", path_);
}

}  // namespace harness
