#pragma once
// Colour indices and Windows console text attributes, for the console terminal.

#include <cstdint>

namespace harness {

// Console attribute bits of colour index `colour`: the low three bits of the index map black, red,
// green, yellow, blue, magenta, cyan, white to 0, 4, 2, 6, 1, 5, 3, 7 (bit 1 blue, 2 green, 4 red);
// an index of 8 or more adds the intensity bit 8.
std::uint16_t colour_to_attribute(std::uint32_t colour);

// The colour index of the low four attribute bits, the intensity bit giving the bright form (8-15).
std::uint32_t attribute_to_colour(std::uint16_t bits);

// The text attribute for a foreground and a background colour: the background's bits shifted left by 4.
std::uint16_t text_attribute(std::uint32_t foreground, std::uint32_t background);

// The foreground (bits 0-3) and background (bits 4-7) colours of a console text attribute. The defaults,
// white on black, stand in when the console's attributes cannot be read.
struct ConsoleColours {
  std::uint32_t foreground = 7;
  std::uint32_t background = 0;
};
ConsoleColours colours_of_attribute(std::uint16_t attribute);

}  // namespace harness
