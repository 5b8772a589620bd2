// Fuzz target: the compiled terminfo reader, and the colour operations of a terminal built on what it
// read (so that fuzzed capability strings also go through the expansion).
#include <string>

#include "fuzz/input.hpp"
#include "harness/term/capability_terminal.hpp"
#include "harness/term/terminfo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto info = harness::parse_terminfo(fuzz::as_text(data, size));
  if (!info) return 0;
  std::string written;
  harness::CapabilityTerminal terminal(std::move(info.value()), [&written](std::string_view bytes) -> platform::Status {
    written.append(bytes);
    return std::nullopt;
  });
  for (unsigned colour = 0; colour < 16; ++colour) {
    if (!terminal.set_foreground(colour)) break;
  }
  (void)terminal.reset_colours();
  return 0;
}
