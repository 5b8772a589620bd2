#pragma once
// The text attributes of the console behind standard output (Windows consoles colour text this way).

#include <cstdint>
#include <optional>

namespace platform {

// Whether this platform colours console text through attributes at all (true on Windows only).
bool has_attribute_console();

// The current text attributes of the console screen buffer behind standard output; nothing when
// standard output is no console or the platform has none.
std::optional<std::uint16_t> stdout_console_attributes();

// Sets the text attributes of standard output's console. Failure (no console) is silent: the
// attribute change simply has no effect.
void set_stdout_console_attributes(std::uint16_t attributes);

}  // namespace platform
