// console: POSIX terminals are coloured by control sequences, never by attributes.
#include "platform/console.hpp"

namespace platform {

bool has_attribute_console() { return false; }

std::optional<std::uint16_t> stdout_console_attributes() { return std::nullopt; }

void set_stdout_console_attributes(std::uint16_t) {}

}  // namespace platform
