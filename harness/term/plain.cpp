#include <memory>

#include "harness/core/capture.hpp"
#include "harness/term/terminal.hpp"
#include "platform/stdio.hpp"

namespace harness {
namespace {

class PlainStdout final : public Terminal {
 public:
  // Through the console lock, so that once a failure that cannot unwind has taken the console, the
  // report stops writing.
  platform::Status write(std::string_view bytes) override {
    return write_console(platform::StdStream::out, bytes);
  }
  // Writes are unbuffered, so there is nothing to flush.
  platform::Status flush() override { return std::nullopt; }
  bool is_terminal() const override { return false; }
  platform::Result<bool> set_foreground(unsigned) override { return false; }
  platform::Result<bool> reset_colours() override { return false; }
};

}  // namespace

std::unique_ptr<Terminal> make_plain_stdout() { return std::make_unique<PlainStdout>(); }

platform::Status GatheringStdout::write(std::string_view bytes) {
  gathered_.append(bytes);
  return std::nullopt;
}

platform::Status GatheringStdout::flush() {
  if (gathered_.size() < kPiece) return std::nullopt;
  return finish();
}

platform::Status GatheringStdout::finish() {
  if (gathered_.empty()) return std::nullopt;
  // Through the console lock, as every report write.
  platform::Status status = write_console(platform::StdStream::out, gathered_);
  gathered_.clear();
  return status;
}

}  // namespace harness
