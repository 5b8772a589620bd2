// console: screen-buffer attributes of standard output's console.
#include "platform/console.hpp"
#include "platform/win32.hpp"

namespace platform {

// Reads and sets console text attributes through a handle fetched anew on each call, keeping no
// earlier value for a later restore.
bool has_attribute_console() { return true; }

std::optional<std::uint16_t> stdout_console_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  return static_cast<std::uint16_t>(info.wAttributes);
}

// Replaces foreground and background together, for text written afterwards.
void set_stdout_console_attributes(std::uint16_t attributes) {
  ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), attributes);
}

}  // namespace platform
