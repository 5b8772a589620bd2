#include "harness/report/console_writer.hpp"

#include <utility>

namespace harness {
namespace {

// Resets the colours when it goes out of scope, unless reset() already did. A reset error on the way
// out of a failed write is dropped: the write's own error is the one reported.
class ColourReset {
 public:
  explicit ColourReset(Terminal& sink) : sink_(&sink) {}
  ColourReset(const ColourReset&) = delete;
  ColourReset& operator=(const ColourReset&) = delete;
  ~ColourReset() {
    if (sink_) (void)sink_->reset_colours();
  }

  platform::Status reset() {
    Terminal* sink = std::exchange(sink_, nullptr);
    auto res = sink->reset_colours();
    if (!res) return res.error();
    return std::nullopt;
  }

 private:
  Terminal* sink_;
};

}  // namespace

ConsoleWriter::ConsoleWriter(std::unique_ptr<Terminal> sink, bool use_colour)
    : sink_(std::move(sink)), colours_on_(use_colour && sink_->is_terminal()) {}

platform::Status ConsoleWriter::write_plain(std::string_view text) {
  if (auto err = sink_->write(text)) return err;
  return sink_->flush();
}

platform::Status ConsoleWriter::write_coloured(std::string_view text, unsigned colour) {
  if (!colours_on_) return write_plain(text);
  auto set = sink_->set_foreground(colour);
  if (!set) return set.error();
  ColourReset guard(*sink_);
  if (auto err = sink_->write(text)) return err;
  if (auto err = guard.reset()) return err;
  return sink_->flush();
}

}  // namespace harness
