#pragma once
// ConsoleWriter: the writing primitives of the console forms (plain and coloured pieces, each flushed).

#include <memory>
#include <string_view>

#include "harness/term/terminal.hpp"
#include "platform/error.hpp"

namespace harness {

class ConsoleWriter {
 public:
  // Colours are used only when `use_colour` is set and the sink is a terminal.
  ConsoleWriter(std::unique_ptr<Terminal> sink, bool use_colour);

  // Writes `text`, then flushes. Returns the first error of either.
  platform::Status write_plain(std::string_view text);
  // Writes `text` in the foreground `colour` and resets the colours afterwards, then flushes; plain when
  // colours are off. The colours are reset even when writing the text fails; the first error is returned.
  platform::Status write_coloured(std::string_view text, unsigned colour);
  // Whether write_coloured really colours.
  bool colours_on() const { return colours_on_; }

 private:
  std::unique_ptr<Terminal> sink_;
  bool colours_on_;
};

}  // namespace harness
