#include "harness/term/console_colours.hpp"

#include <gtest/gtest.h>

#include "harness/term/terminal.hpp"

namespace harness {
namespace {

TEST(ConsoleColours, ColourToAttributeAndBack) {
  // Console bits: 1 blue, 2 green, 4 red, 8 intensity.
  const std::uint16_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (std::uint32_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(colour_to_attribute(colour), expected[colour]) << colour;
    EXPECT_EQ(attribute_to_colour(expected[colour]), colour) << colour;
  }
  // Past the palette: the index modulo 8 plus intensity.
  EXPECT_EQ(colour_to_attribute(17), 12);
}

TEST(ConsoleColours, TextAttributes) {
  EXPECT_EQ(text_attribute(kGreen, kBlack), 0x02);
  EXPECT_EQ(text_attribute(kWhite, kBlack), 0x07);
  EXPECT_EQ(text_attribute(kRed + 8, kBlue), 0x1C);
  EXPECT_EQ(text_attribute(kYellow, kWhite + 8), 0xF6);

  const ConsoleColours plain = colours_of_attribute(0x07);
  EXPECT_EQ(plain.foreground, 7u);
  EXPECT_EQ(plain.background, 0u);
  const ConsoleColours blue_screen = colours_of_attribute(0x1F);
  EXPECT_EQ(blue_screen.foreground, 15u);
  EXPECT_EQ(blue_screen.background, 4u);
  // Bits above the two colours (underline, reverse) are not colours.
  const ConsoleColours grid = colours_of_attribute(0x8C9A);
  EXPECT_EQ(grid.foreground, 10u);
  EXPECT_EQ(grid.background, 12u);
}

}  // namespace
}  // namespace harness
