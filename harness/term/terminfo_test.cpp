/*
 * Tests the terminfo reader on entries that EntryBuilder assembles in memory, and on the machine's
 * own xterm entry if there is one. The capability name tables are checked first, because both the
 * builder and the reader turn names into positions through them, and a shifted table would cancel
 * out between the two. The other tests cover both number widths, the markers for absent values,
 * the alignment byte, surplus data and damaged input. Damaged entries are passed in heap copies,
 * where a sanitizer can notice a stray read.
 */
#include "harness/term/terminfo.hpp"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "harness/term/capability_names.hpp"
#include "harness/term/test_entry.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

using fixtures::EntryBuilder;

// Sizes are asserted first, since indexing a span past its end is undefined. A name left out or
// doubled shifts those after it, so positions spread over each table, up to the last string at
// 413, would show the slip.
TEST(CapabilityNames, StandardPositions) {
  ASSERT_EQ(boolean_capability_names().size(), 44u);
  ASSERT_EQ(number_capability_names().size(), 39u);
  ASSERT_EQ(string_capability_names().size(), 414u);
  struct Case {
    std::span<const std::string_view> names;
    std::size_t at;
    std::string_view name;
  };
  const Case cases[] = {
      {boolean_capability_names(), 0, "bw"},      {boolean_capability_names(), 1, "am"},
      {boolean_capability_names(), 28, "bce"},    {boolean_capability_names(), 36, "lpix"},
      {number_capability_names(), 0, "cols"},     {number_capability_names(), 2, "lines"},
      {number_capability_names(), 13, "colors"},  {number_capability_names(), 14, "pairs"},
      {number_capability_names(), 32, "bitype"},  {string_capability_names(), 0, "cbt"},
      {string_capability_names(), 10, "cup"},     {string_capability_names(), 39, "sgr0"},
      {string_capability_names(), 131, "sgr"},    {string_capability_names(), 297, "op"},
      {string_capability_names(), 359, "setaf"},  {string_capability_names(), 360, "setab"},
      {string_capability_names(), 393, "slength"}, {string_capability_names(), 413, "box1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names[c.at], c.name) << c.at;
}

TEST(ParseTerminfo, Reads16BitEntry) {
  EntryBuilder entry;
  // Setting "bce" at position 28 makes the builder write 29 boolean bytes, zero where no flag was
  // given. Numbers skipped on the way to "colors" are filled with -1.
  entry.flag("am").flag("bce").number("cols", 80).number("colors", 8).number("lines", -1);
  entry.string("setaf", "\x1b[3%p1%dm").string("sgr0", "\x1b[m").raw_offset("op", 0xFFFE);
  entry.raw_offset("bel", 0xFFFF);
  entry.booleans.at(0) = 0;  // bw stays unset
  auto info = parse_terminfo(entry.bytes());
  ASSERT_TRUE(info) << info.error().debug();
  const TermInfo& t = info.value();
  EXPECT_EQ(t.names, (std::vector<std::string>{"test", "a test terminal"}));
  EXPECT_TRUE(t.flag("am"));
  EXPECT_TRUE(t.flag("bce"));
  EXPECT_FALSE(t.flag("bw"));
  // Only the two set flags are stored; the 27 zero bytes leave no entries behind.
  EXPECT_EQ(t.booleans.size(), 2u);
  EXPECT_EQ(t.number("cols"), 80u);
  EXPECT_EQ(t.number("colors"), 8u);
  EXPECT_FALSE(t.number("lines"));
  // Never given a value, so it holds the builder's -1 filler, unlike "lines", which was set to -1
  // outright.
  EXPECT_FALSE(t.number("it"));
  ASSERT_NE(t.string("setaf"), nullptr);
  EXPECT_EQ(*t.string("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(*t.string("sgr0"), "\x1b[m");
  // 0xFFFE must give a string that is present and empty, whereas 0xFFFF below must give null.
  ASSERT_NE(t.string("op"), nullptr);
  EXPECT_EQ(*t.string("op"), "");
  EXPECT_EQ(t.string("bel"), nullptr);
  EXPECT_EQ(t.string("cbt"), nullptr);
}

TEST(ParseTerminfo, Reads32BitEntry) {
  EntryBuilder entry;
  entry.wide = true;
  // 70000 does not fit in 16 bits and would come out as 4464 if cut to them; 0x1000000 has its
  // only set bit in the fourth byte, so all four must be read.
  entry.number("cols", 70000).number("lines", 0xFFFF).number("colors", 0x1000000).number("pairs", -1);
  entry.string("setab", "\x1b[4%p1%dm");
  auto info = parse_terminfo(entry.bytes());
  ASSERT_TRUE(info) << info.error().debug();
  EXPECT_EQ(info.value().number("cols"), 70000u);
  // 0xFFFF is the absent marker of the 16-bit form only.
  EXPECT_EQ(info.value().number("lines"), 0xFFFFu);
  EXPECT_EQ(info.value().number("colors"), 0x1000000u);
  EXPECT_FALSE(info.value().number("pairs"));
  EXPECT_EQ(*info.value().string("setab"), "\x1b[4%p1%dm");
}

TEST(ParseTerminfo, CancelledNumbersAreAbsent) {
  for (bool wide : {false, true}) {
    EntryBuilder entry;
    entry.wide = wide;
    // This is -2 in either width. "colors" comes later in the same section and must still be read,
    // so a cancelled number does not end the loop.
    entry.number("cols", wide ? 0xFFFFFFFE : 0xFFFE).number("colors", 256);
    auto info = parse_terminfo(entry.bytes());
    ASSERT_TRUE(info) << info.error().debug();
    EXPECT_FALSE(info.value().number("cols")) << wide;
    EXPECT_EQ(info.value().number("colors"), 256u) << wide;
  }
}

// The numbers start on an even offset whatever the lengths of the names and booleans.
TEST(ParseTerminfo, AlignmentByteFollowsOddNamesAndBooleans) {
  for (std::string names : {"ab", "abc"}) {
    // With its NUL, "ab" takes 3 bytes and "abc" takes 4, so the boolean counts give odd and even
    // sums for both: "ab" with 1 boolean needs no pad, with 2 it needs one.
    for (std::size_t booleans : {0u, 1u, 2u, 3u}) {
      EntryBuilder entry;
      entry.names = names;
      entry.booleans.assign(booleans, 1);
      entry.number("cols", 132).string("cup", "%i%p1%d;%p2%dH");
      auto info = parse_terminfo(entry.bytes());
      ASSERT_TRUE(info) << names << " " << booleans << ": " << info.error().debug();
      EXPECT_EQ(info.value().booleans.size(), booleans);
      // 132 is stored as 84 00. Reading one byte too early, at the pad, would give 0x8400, whose
      // sign bit makes the number absent, so a missed pad shows here.
      EXPECT_EQ(info.value().number("cols"), 132u) << names << " " << booleans;
      EXPECT_EQ(*info.value().string("cup"), "%i%p1%d;%p2%dH");
    }
  }
}

TEST(ParseTerminfo, CapabilitiesPastTheKnownOnesAndExtendedDataAreIgnored) {
  EntryBuilder entry;
  // Six more than the 44 known booleans, and below six more than the 39 known numbers; the surplus
  // must be stepped over in full, or the sections after it would be read from the wrong place.
  entry.booleans.assign(50, 1);
  entry.numbers.assign(45, 7);
  // Puts "x" at offset 0 of the table; the offsets assigned next replace the one set here and all
  // point to it.
  entry.string("setaf", "x");
  entry.offsets.assign(420, 0);  // every string is "x", the known ones and six more
  // The length is given because the literal contains NULs, at the first of which it would
  // otherwise end.
  std::string bytes = entry.bytes() + std::string("\x02\x00\x01\x00junk", 8);
  auto info = parse_terminfo(bytes);
  ASSERT_TRUE(info) << info.error().debug();
  EXPECT_EQ(info.value().booleans.size(), 44u);
  EXPECT_EQ(info.value().numbers.size(), 39u);
  EXPECT_EQ(info.value().strings.size(), 414u);
  EXPECT_EQ(*info.value().string("box1"), "x");
}

TEST(ParseTerminfo, MalformedEntriesFail) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case below changes one thing in a copy or in the bytes of this valid entry, so that the
  // failure comes from that change.
  EntryBuilder good;
  good.number("colors", 8).string("setaf", "abc");
  std::vector<Case> cases;
  {
    std::string bytes = good.bytes();
    // The low byte comes first, so 1A 01 becomes 1B 01.
    bytes[0] = 0x1B;  // 0433, a screen dump
    cases.push_back({"other magic", bytes});
  }
  {
    EntryBuilder entry = good;
    entry.names.clear();
    std::string bytes = entry.bytes();
    // The builder still writes the NUL of the empty name, so the size in the header is overwritten
    // as well. Taking 0 bytes succeeds, and it is the search for the NUL that fails.
    bytes[2] = 0;  // names section of size 0: no NUL
    bytes[3] = 0;
    cases.push_back({"empty names section", bytes});
  }
  {
    EntryBuilder entry = good;
    // Offsets 0 to 3 lie inside the table, so 4 is the first one outside it.
    entry.raw_offset("setaf", 4);  // the table is "abc\0"
    cases.push_back({"offset past the table", entry.bytes()});
  }
  {
    EntryBuilder entry = good;
    // The offset of "setaf" stays 0 and inside the table, so the range check passes and the search
    // for the NUL has to fail.
    entry.table = "abc";  // no terminating NUL
    cases.push_back({"string without NUL", entry.bytes()});
  }
  cases.push_back({"empty file", ""});
  // The magic number is accepted here, and the names section is the first to be missing.
  cases.push_back({"header only", good.bytes().substr(0, 12)});
  for (const auto& c : cases) {
    auto info = parse_terminfo(c.bytes);
    ASSERT_FALSE(info) << c.what;
    EXPECT_EQ(info.error().kind, platform::ErrorKind::invalid_data) << c.what;
  }
}

// Cutting a valid entry anywhere fails it, and changing any byte to anything leaves a result or an
// error, never a read outside the data (the sanitizer build of these tests checks the latter).
TEST(ParseTerminfo, TruncatedOrCorruptedEntriesNeverReadOutOfBounds) {
  for (bool wide : {false, true}) {
    EntryBuilder entry;
    entry.wide = wide;
    entry.names = "fz|fuzz";
    entry.flag("am").number("cols", 80).number("colors", 8);
    entry.string("setaf", "\x1b[3%p1%dm").string("sgr0", "\x1b[m").raw_offset("op", 0xFFFE);
    const std::string bytes = entry.bytes();
    // Without this, an entry that was invalid from the start would make every cut below pass for
    // the wrong reason.
    ASSERT_TRUE(parse_terminfo(bytes));
    // The string table is last and the header gives its full size, so even a cut of one byte
    // leaves a section short. The uncut length is left out, as that entry is valid.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // An exact-size heap copy, so a sanitizer sees any read past the end.
      const std::unique_ptr<char[]> cut(new char[n + 1]);
      std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), cut.get());
      EXPECT_FALSE(parse_terminfo(std::string_view(cut.get(), n))) << "cut at " << n;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      // The values lie at the edges the reader tests: 0x7F and 0x80 on either side of a sign bit,
      // 0xFE and 0xFF as the low bytes of the string markers, 0 and 1 for flags and terminators.
      for (unsigned value : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xFEu, 0xFFu}) {
        std::string broken = bytes;
        broken[at] = static_cast<char>(value);
        const std::unique_ptr<char[]> copy(new char[broken.size()]);
        std::copy(broken.begin(), broken.end(), copy.get());
        auto info = parse_terminfo(std::string_view(copy.get(), broken.size()));
        // Either outcome is accepted, since a changed byte may still leave a valid entry. If it
        // parses, each string was cut from the table and cannot be longer than the entry.
        if (info) {
          for (const auto& [name, value] : info.value().strings) EXPECT_LE(value.size(), bytes.size());
        }
      }
    }
  }
}

// The tables against a real entry, when the machine has one.
TEST(ParseTerminfo, SystemXtermEntry) {
  // The first path that exists is checked and ends the test, so the skip at the end is reached
  // only when neither does.
  for (const char* path : {"/usr/share/terminfo/x/xterm", "/lib/terminfo/x/xterm"}) {
    if (!platform::exists(path)) continue;
    auto bytes = platform::read_file(path);
    ASSERT_TRUE(bytes);
    auto info = parse_terminfo(bytes.value());
    ASSERT_TRUE(info) << info.error().debug();
    const TermInfo& t = info.value();
    EXPECT_EQ(t.names.at(0), "xterm");
    EXPECT_TRUE(t.flag("am"));
    EXPECT_TRUE(t.flag("xenl"));
    EXPECT_EQ(t.number("cols"), 80u);
    EXPECT_EQ(t.number("lines"), 24u);
    EXPECT_EQ(t.number("colors"), 8u);
    ASSERT_NE(t.string("setaf"), nullptr);
    EXPECT_EQ(*t.string("setaf"), "\x1b[3%p1%dm");
    EXPECT_EQ(*t.string("setab"), "\x1b[4%p1%dm");
    EXPECT_EQ(*t.string("cup"), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(*t.string("bel"), "\x07");
    return;
  }
  GTEST_SKIP() << "no xterm entry on this machine";
}

}  // namespace
}  // namespace harness
