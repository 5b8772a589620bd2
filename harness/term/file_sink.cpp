#include "harness/term/file_sink.hpp"

#include <utility>

namespace harness {

platform::Result<std::unique_ptr<FileSink>> FileSink::create(const std::string& path) {
  auto file = platform::File::create(path);
  if (!file) return file.error();
  return std::make_unique<FileSink>(std::move(file.value()));
}

}  // namespace harness
