#include "harness/term/console_terminal.hpp"

#include <utility>

#include "harness/core/capture.hpp"
#include "harness/term/console_colours.hpp"
#include "platform/console.hpp"

namespace harness {

ConsoleTerminal::ConsoleTerminal()
    : ConsoleTerminal(
          // Through the console lock, so that once a failure that cannot unwind has taken the console,
          // the report stops writing.
          [](std::string_view bytes) { return write_console(platform::StdStream::out, bytes); },
          [] { return platform::stdout_console_attributes(); },
          [](std::uint16_t attributes) { platform::set_stdout_console_attributes(attributes); }) {}

ConsoleTerminal::ConsoleTerminal(Writer out, const AttributeReader& read, AttributeWriter set)
    : out_(std::move(out)), set_(std::move(set)) {
  ConsoleColours colours;
  if (const auto attributes = read()) colours = colours_of_attribute(*attributes);
  default_foreground_ = foreground_ = colours.foreground;
  default_background_ = background_ = colours.background;
}

platform::Status ConsoleTerminal::write(std::string_view bytes) { return out_(bytes); }

// Text written before the change must keep its old colour; our writes reach the OS at once, so there
// is no buffer to flush first.
void ConsoleTerminal::apply() { set_(text_attribute(foreground_, background_)); }

platform::Result<bool> ConsoleTerminal::set_foreground(unsigned colour) {
  foreground_ = colour;
  apply();
  return true;
}

platform::Result<bool> ConsoleTerminal::reset_colours() {
  foreground_ = default_foreground_;
  background_ = default_background_;
  apply();
  return true;
}

std::unique_ptr<Terminal> open_console_terminal() {
  if (!platform::has_attribute_console()) return nullptr;
  return std::make_unique<ConsoleTerminal>();
}

}  // namespace harness
