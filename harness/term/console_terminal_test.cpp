#include "harness/term/console_terminal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace harness {
namespace {

// A console that records writes and attribute changes in one stream, in order.
struct FakeConsole {
  std::optional<std::uint16_t> attributes;
  std::string log;

  ConsoleTerminal open() {
    return ConsoleTerminal(
        [this](std::string_view bytes) -> platform::Status {
          log.append(bytes);
          return std::nullopt;
        },
        [this] { return attributes; },
        [this](std::uint16_t value) { log += "{attr:" + std::to_string(value) + "}"; });
  }
};

TEST(ConsoleTerminal, ColoursWordBetweenTwoAttributeChanges) {
  FakeConsole console;
  console.attributes = 0x1E;  // yellow on blue
  ConsoleTerminal terminal = console.open();
  EXPECT_EQ(terminal.default_foreground(), 11u);
  EXPECT_EQ(terminal.default_background(), 4u);
  ASSERT_FALSE(terminal.write("test a ... "));
  auto set = terminal.set_foreground(kGreen);
  ASSERT_TRUE(set.ok());
  EXPECT_TRUE(set.value());
  ASSERT_FALSE(terminal.write("ok"));
  auto reset = terminal.reset_colours();
  ASSERT_TRUE(reset.ok());
  EXPECT_TRUE(reset.value());
  ASSERT_FALSE(terminal.write("\n"));
  // Green keeps the blue background; the reset goes back to the attribute read at opening.
  EXPECT_EQ(console.log, "test a ... {attr:18}ok{attr:30}\n");
  EXPECT_EQ(terminal.foreground(), 11u);
  EXPECT_TRUE(terminal.is_terminal());
}

TEST(ConsoleTerminal, UnreadableConsoleDefaultsToWhiteOnBlack) {
  FakeConsole console;
  ConsoleTerminal terminal = console.open();
  EXPECT_EQ(terminal.default_foreground(), 7u);
  EXPECT_EQ(terminal.default_background(), 0u);
  // Bright red sets the intensity bit; it is never lowered.
  ASSERT_TRUE(terminal.set_foreground(kRed + 8).ok());
  ASSERT_TRUE(terminal.reset_colours().ok());
  EXPECT_EQ(console.log, "{attr:12}{attr:7}");
}

}  // namespace
}  // namespace harness
