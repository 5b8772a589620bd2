/*
 * Checks CapabilityTerminal through hand-made TermInfo descriptions: the exact bytes sent, the
 * true or false answers, and the errors returned. Description turns a short list of capabilities
 * into a TermInfo, and Captured gives that to a terminal whose writer appends to a string, so the
 * output can be compared whole and in order. The last two tests start one step earlier, from
 * environment variables and file probes that find nothing, to see which terminal results.
 */
#include "harness/term/capability_terminal.hpp"

#include <gtest/gtest.h>

#include "harness/term/database.hpp"

namespace harness {
namespace {

// Prints the parameter as a decimal after the 3, so colour 1 gives ESC[31m. It has no range check:
// 9 would come out as ESC[39m, the default foreground, so a bright index has to be lowered before
// it is expanded.
constexpr const char* kSetaf8 = "\x1b[3%p1%dm";
// Picks one of three forms by index: below 8 it prints 3n, below 16 it prints 9 and n - 8,
// otherwise 38;5;n. So 1 gives ESC[31m, 9 gives ESC[91m and 200 gives ESC[38;5;200m.
constexpr const char* kSetaf16 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// The capabilities of one test terminal. The cases fill it by position, so the order of the fields
// matters: colors, setaf, setab, sgr0, sgr, op. Null means the capability is absent, which differs
// from an empty string.
struct Description {
  std::optional<std::uint32_t> colors;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  const char* sgr0 = nullptr;
  const char* sgr = nullptr;
  const char* op = nullptr;

  TermInfo build() const {
    TermInfo info;
    info.names.emplace_back("test");
    // A count of 0 is stored while an unset one leaves no entry, so the tests can tell the two
    // inputs apart.
    if (colors) info.numbers.emplace("colors", *colors);
    const std::pair<const char*, const char*> strings[] = {
        {"setaf", setaf}, {"setab", setab}, {"sgr0", sgr0}, {"sgr", sgr}, {"op", op}};
    for (const auto& [name, value] : strings) {
      // Only null is left out. An empty string is stored as a present capability, which the empty
      // sgr0 case of the reset test relies on.
      if (value != nullptr) info.strings.emplace(name, value);
    }
    return info;
  }
};

// A terminal whose output goes to a string.
struct Captured {
  // The writer keeps `this`, so a Captured has to stay where it was built: a copy or a moved
  // object would still append to the first one's `out`.
  explicit Captured(const Description& d)
      : terminal(d.build(), [this](std::string_view bytes) -> platform::Status {
          out.append(bytes);
          return std::nullopt;
        }) {}
  // Declared before the terminal, so it is built first and destroyed last, and the writer has a
  // live string for as long as the terminal exists.
  std::string out;
  CapabilityTerminal terminal;
};

// The setab value "b" is never expanded here; only its presence counts. Lacking either string, or
// having a count of 0 or none, gives 0 colours.
TEST(CapabilityTerminal, ColourCountNeedsSetafAndSetab) {
  struct Case {
    Description d;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {{8, kSetaf8, "b"}, 8},
      {{256, kSetaf16, "b"}, 256},
      {{std::nullopt, kSetaf8, "b"}, 0},
      {{8, kSetaf8, nullptr}, 0},
      {{8, nullptr, "b"}, 0},
      {{0, kSetaf8, "b"}, 0},
  };
  for (const auto& c : cases) {
    Captured t(c.d);
    // An unset count shows as 99 in a failure message, to keep it apart from the case with a count
    // of 0.
    EXPECT_EQ(t.terminal.colour_count(), c.expected) << c.d.colors.value_or(99);
  }
}

// Indices 8 to 15 drop by 8 when the terminal has too few colours, and the result must still be
// below the count. With 2 colours, 9 becomes 1 and is written, while 3 is not bright and is
// refused; with 1 colour even the lowered 1 is refused. A refusal is the value false with no
// output, not an error.
TEST(CapabilityTerminal, SetForegroundLowersBrightColoursTheTerminalLacks) {
  struct Case {
    std::uint32_t colors;
    unsigned colour;
    bool applied;
    std::string written;
  };
  const Case cases[] = {
      {8, 1, true, "\x1b[31m"},
      {8, 9, true, "\x1b[31m"},
      {8, 8, true, "\x1b[30m"},
      {8, 15, true, "\x1b[37m"},
      {16, 9, true, "\x1b[91m"},
      {16, 15, true, "\x1b[97m"},
      {256, 9, true, "\x1b[91m"},
      {256, 200, true, "\x1b[38;5;200m"},
      {8, 16, false, ""},
      {2, 3, false, ""},
      {2, 9, true, "\x1b[31m"},
      {1, 9, false, ""},
  };
  for (const auto& c : cases) {
    // The same setaf serves every count, so the output shows which index reached it: an unlowered
    // 9 would appear as ESC[91m.
    Captured t({c.colors, kSetaf16, "b", "\x1b[m"});
    auto applied = t.terminal.set_foreground(c.colour);
    ASSERT_TRUE(applied) << applied.error().debug();
    EXPECT_EQ(applied.value(), c.applied) << c.colors << " " << c.colour;
    EXPECT_EQ(t.out, c.written) << c.colors << " " << c.colour;
  }
}

// Lacking setab turns colour off but not the reset, which depends on sgr0 alone here.
TEST(CapabilityTerminal, WithoutSetabNoColourButResets) {
  Captured t({8, kSetaf8, nullptr, "\x1b[m"});
  for (unsigned colour = 0; colour < 16; ++colour) {
    auto applied = t.terminal.set_foreground(colour);
    ASSERT_TRUE(applied);
    EXPECT_FALSE(applied.value());
  }
  EXPECT_EQ(t.out, "");
  auto reset = t.terminal.reset_colours();
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset.value());
  EXPECT_EQ(t.out, "\x1b[m");
}

TEST(CapabilityTerminal, ResetUsesTheFirstOfSgr0SgrOp) {
  // With all parameters zero both conditions fail and ESC[0m is left, which is what the second
  // case expects.
  const char* sgr = "\x1b[0%?%p1%t;7%;%?%p2%t;4%;m";
  struct Case {
    Description d;
    bool reset;
    std::string written;
  };
  // An empty sgr0 is still the first choice: the reset answers true, writes nothing and does not
  // go on to sgr. With none of the three the answer is false.
  const Case cases[] = {
      {{8, kSetaf8, "b", "\x1b(B\x1b[m", sgr, "\x1b[39;49m"}, true, "\x1b(B\x1b[m"},
      {{8, kSetaf8, "b", nullptr, sgr, "\x1b[39;49m"}, true, "\x1b[0m"},
      {{8, kSetaf8, "b", nullptr, nullptr, "\x1b[39;49m"}, true, "\x1b[39;49m"},
      {{8, kSetaf8, "b", "", sgr, nullptr}, true, ""},
      {{8, kSetaf8, "b"}, false, ""},
  };
  for (const auto& c : cases) {
    Captured t(c.d);
    auto reset = t.terminal.reset_colours();
    ASSERT_TRUE(reset) << reset.error().debug();
    EXPECT_EQ(reset.value(), c.reset) << c.written;
    EXPECT_EQ(t.out, c.written);
  }
}

TEST(CapabilityTerminal, ExpansionErrorsAndWriteErrorsAreReturned) {
  {
    // Both strings are malformed: %z is no terminfo operation, and %d finds nothing on the stack.
    Captured t({8, "\x1b[3%p1%zm", "b", "%d"});
    auto set = t.terminal.set_foreground(1);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind, platform::ErrorKind::invalid_data);
    EXPECT_FALSE(set.error().message.empty());
    auto reset = t.terminal.reset_colours();
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().kind, platform::ErrorKind::invalid_data);
    // The setaf string begins with valid text, so an empty output shows that nothing is sent
    // before the whole expansion has succeeded.
    EXPECT_EQ(t.out, "");
  }
  {
    const auto full = platform::Error{28, platform::ErrorKind::storage_full, "No space left on device", "write"};
    CapabilityTerminal t(Description{8, kSetaf8, "b", "\x1b[m"}.build(),
                         [&](std::string_view) -> platform::Status { return full; });
    auto write = t.write("x");
    // A Status holds an error when it is true, the opposite of a Result, which is true on success.
    // Here true means that the write failed.
    ASSERT_TRUE(write);
    EXPECT_EQ(write->kind, platform::ErrorKind::storage_full);
    auto set = t.set_foreground(kGreen);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind, platform::ErrorKind::storage_full);
    auto reset = t.reset_colours();
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().kind, platform::ErrorKind::storage_full);
  }
}

TEST(CapabilityTerminal, WritesPassThrough) {
  Captured t({8, kSetaf8, "b", "\x1b[m"});
  EXPECT_FALSE(t.terminal.write("test a ... "));
  EXPECT_FALSE(t.terminal.flush());
  EXPECT_TRUE(t.terminal.is_terminal());
  EXPECT_EQ(t.out, "test a ... ");
}

// Under mintty with no usable entry: red as ESC[31m, bright red lowered to it, reset as ESC[0m.
TEST(CapabilityTerminal, MinttyFallback) {
  std::string out;
  FileProbes fs;
  // No directory exists, so the search ends as not found without reading a file, and MSYSCON then
  // selects the built-in description.
  fs.exists = [](const std::string&) { return false; };
  fs.read_file = [](const std::string& path, std::size_t) -> platform::Result<std::string> {
    return platform::Error::custom(platform::ErrorKind::not_found, "missing", path);
  };
  fs.profile_dir = [] { return std::optional<std::string>(); };
  EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "TERM") return "xterm-256color";
    if (name == "MSYSCON") return "mintty.exe";
    return std::nullopt;
  };
  auto description = load_terminal_description(env, fs);
  ASSERT_TRUE(description);
  CapabilityTerminal t(std::move(*description), [&](std::string_view bytes) -> platform::Status {
    out.append(bytes);
    return std::nullopt;
  });
  EXPECT_EQ(t.colour_count(), 8u);
  ASSERT_TRUE(t.set_foreground(kRed).value());
  ASSERT_FALSE(t.write("FAILED"));
  ASSERT_TRUE(t.reset_colours().value());
  ASSERT_TRUE(t.set_foreground(kRed + 8).value());
  EXPECT_EQ(out, "\x1b[31mFAILED\x1b[0m\x1b[31m");
}

TEST(OpenCapabilityTerminal, NothingWithoutADescription) {
  FileProbes fs;
  fs.exists = [](const std::string&) { return false; };
  fs.read_file = [](const std::string& path, std::size_t) -> platform::Result<std::string> {
    return platform::Error::custom(platform::ErrorKind::not_found, "missing", path);
  };
  fs.profile_dir = [] { return std::optional<std::string>(); };
  EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    // TERM is well formed but has no entry, and MSYSCON is unset, so the mintty description does
    // not step in either.
    if (name == "TERM") return "xterm";
    return std::nullopt;
  };
  EXPECT_EQ(open_capability_terminal(env, fs), nullptr);
}

}  // namespace
}  // namespace harness
