#include "harness/term/console_colours.hpp"

#include <array>

namespace harness {
namespace {

// The console's bits are blue 1, green 2, red 4, the reverse of the palette's red 1, green 2, blue 4.
constexpr std::array<std::uint16_t, 8> kAttributeOf = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::uint16_t colour_to_attribute(std::uint32_t colour) {
  const std::uint16_t intensity = colour >= 8 ? 8 : 0;
  return static_cast<std::uint16_t>(kAttributeOf[colour % 8] | intensity);
}

std::uint32_t attribute_to_colour(std::uint16_t bits) {
  // The table is its own inverse: it swaps the red and blue bits.
  const std::uint32_t colour = kAttributeOf[bits & 7u];
  return (bits & 8u) != 0 ? colour + 8 : colour;
}

std::uint16_t text_attribute(std::uint32_t foreground, std::uint32_t background) {
  return static_cast<std::uint16_t>(colour_to_attribute(foreground) | (colour_to_attribute(background) << 4));
}

ConsoleColours colours_of_attribute(std::uint16_t attribute) {
  return ConsoleColours{attribute_to_colour(static_cast<std::uint16_t>(attribute & 0xFu)),
                        attribute_to_colour(static_cast<std::uint16_t>((attribute >> 4) & 0xFu))};
}

}  // namespace harness
