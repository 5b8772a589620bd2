#pragma once
// ConsoleTerminal: a terminal that colours by changing the text attributes of the Windows console.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "harness/term/terminal.hpp"

namespace harness {

class ConsoleTerminal final : public Terminal {
 public:
  // Where the bytes go; fails with the write's error.
  using Writer = std::function<platform::Status(std::string_view)>;
  // The console's current text attributes, or nothing when they cannot be read.
  using AttributeReader = std::function<std::optional<std::uint16_t>()>;
  // Sets the console's text attributes; its failure is ignored.
  using AttributeWriter = std::function<void(std::uint16_t)>;

  // Standard output's console, written through the console lock.
  ConsoleTerminal();
  // Injected console (tests). Reads the defaults once, here: white on black when unreadable.
  ConsoleTerminal(Writer out, const AttributeReader& read, AttributeWriter set);

  std::uint32_t default_foreground() const { return default_foreground_; }
  std::uint32_t default_background() const { return default_background_; }
  std::uint32_t foreground() const { return foreground_; }
  std::uint32_t background() const { return background_; }

  // Writes the bytes as they are; fails with the write's error.
  platform::Status write(std::string_view bytes) override;
  // Writes are unbuffered, so there is nothing to flush.
  platform::Status flush() override { return std::nullopt; }
  // On Windows the report always has this terminal, so colour requests are always carried out.
  bool is_terminal() const override { return true; }
  // Sets the foreground and applies it; always answers true, never fails.
  platform::Result<bool> set_foreground(unsigned colour) override;
  // Goes back to the defaults read at opening and applies them; always answers true, never fails.
  platform::Result<bool> reset_colours() override;

 private:
  // Sets the attribute for the current foreground and background.
  void apply();

  Writer out_;
  AttributeWriter set_;
  std::uint32_t default_foreground_ = 7;
  std::uint32_t default_background_ = 0;
  std::uint32_t foreground_ = 7;
  std::uint32_t background_ = 0;
};

// The console terminal of standard output, or null where the platform colours no console by
// attributes (POSIX).
std::unique_ptr<Terminal> open_console_terminal();

}  // namespace harness
