/*
 * Turns the bytes of a compiled terminfo entry into a TermInfo, whose lookups then answer by
 * capability name. parse_terminfo() reads the magic number and five sizes from the 12-byte header,
 * then takes the names, booleans, numbers, string offsets and string table through one Cursor. The
 * order of the takes matters, since each section starts where the last one ended. A value's
 * position in its section picks its name from the matching capability table. A structural fault
 * gives up the whole entry with an invalid-data error.
 */
#include "harness/term/terminfo.hpp"

#include <cstddef>

#include "harness/term/capability_names.hpp"

namespace harness {
namespace {

constexpr std::uint16_t kMagic16 = 0432;
constexpr std::uint16_t kMagic32 = 01036;
constexpr std::uint16_t kAbsentString = 0xFFFF;
constexpr std::uint16_t kEmptyString = 0xFFFE;

platform::Error malformed(std::string message) {
  return platform::Error::custom(platform::ErrorKind::invalid_data, std::move(message), "terminfo entry");
}

// Hands out the entry's sections in order; every take is checked against the end of the data.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool take(std::size_t n, std::string_view& out) {
    // pos_ never passes the size, so the subtraction cannot wrap, while pos_ + n could for a huge
    // n. A failed take leaves both the position and `out` as they were.
    if (n > bytes_.size() - pos_) return false;
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Little-endian, as the format stores every integer whatever the machine.
std::uint32_t read_le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // Goes from the highest byte down: 1A 01 gives 0x01 first, then 0x011A, which is 0432. The cast
  // keeps bytes from 0x80 up from being sign-extended.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<std::uint32_t> TermInfo::number(std::string_view name) const {
  auto it = numbers.find(name);
  if (it == numbers.end()) return std::nullopt;
  return it->second;
}

// The pointer leads into the map, so it holds only while this TermInfo and its entry live. A
// capability that is present but empty gives a pointer to an empty string, not null.
const std::string* TermInfo::string(std::string_view name) const {
  auto it = strings.find(name);
  return it == strings.end() ? nullptr : &it->second;
}

bool TermInfo::flag(std::string_view name) const { return booleans.find(name) != booleans.end(); }

platform::Result<TermInfo> parse_terminfo(std::string_view bytes) {
  Cursor cursor(bytes);
  std::string_view header;
  if (!cursor.take(12, header)) return malformed("the header is cut short");
  const std::uint32_t magic = read_le(header, 0, 2);
  std::size_t number_width = 0;
  if (magic == kMagic16) {
    number_width = 2;
  } else if (magic == kMagic32) {
    number_width = 4;
  } else {
    return malformed("unknown magic number");
  }
  const std::size_t names_size = read_le(header, 2, 2);
  const std::size_t boolean_count = read_le(header, 4, 2);
  const std::size_t number_count = read_le(header, 6, 2);
  const std::size_t string_count = read_le(header, 8, 2);
  const std::size_t table_size = read_le(header, 10, 2);

  TermInfo info;

  std::string_view names;
  if (!cursor.take(names_size, names)) return malformed("the names section is cut short");
  const std::size_t names_end = names.find('\0');
  if (names_end == std::string_view::npos) return malformed("the names section has no terminating NUL");
  names = names.substr(0, names_end);
  for (std::size_t start = 0;;) {
    const std::size_t bar = names.find('|', start);
    // For the last name `bar` is npos, and substr() cuts the oversized length down to what
    // remains. A section without a bar gives one name.
    info.names.emplace_back(names.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }

  std::string_view booleans;
  if (!cursor.take(boolean_count, booleans)) return malformed("the boolean section is cut short");
  const auto boolean_names = boolean_capability_names();
  for (std::size_t i = 0; i < booleans.size() && i < boolean_names.size(); ++i) {
    // Only the byte 1 sets a flag; with any other value the capability counts as missing.
    if (booleans[i] == 1) info.booleans.emplace(boolean_names[i], true);
  }

  // The numbers start on an even offset: one pad byte follows when names and booleans add up odd.
  std::string_view pad;
  // The header's 12 bytes are even, so these two sizes alone decide: 5 and 2 add up to 7, and the
  // numbers start at offset 20 instead of 19.
  if ((names_size + boolean_count) % 2 == 1 && !cursor.take(1, pad)) {
    return malformed("the alignment byte is missing");
  }

  std::string_view numbers;
  if (!cursor.take(number_count * number_width, numbers)) return malformed("the number section is cut short");
  const auto number_names = number_capability_names();
  // The top bit depends on the width: 0xFFFF is negative as a 16-bit number but a plain 65535 in
  // the 32-bit form.
  const std::uint32_t sign_bit = number_width == 2 ? 0x8000u : 0x80000000u;
  for (std::size_t i = 0; i < number_count && i < number_names.size(); ++i) {
    const std::uint32_t value = read_le(numbers, i * number_width, number_width);
    // Negative values mark an absent (-1) or cancelled (-2) capability; no count is negative.
    if ((value & sign_bit) == 0) info.numbers.emplace(number_names[i], value);
  }

  std::string_view offsets;
  if (!cursor.take(string_count * 2, offsets)) return malformed("the string section is cut short");
  std::string_view table;
  if (!cursor.take(table_size, table)) return malformed("the string table is cut short");
  const auto string_names = string_capability_names();
  for (std::size_t i = 0; i < string_count; ++i) {
    const std::uint32_t offset = read_le(offsets, i * 2, 2);
    if (offset == kAbsentString) continue;
    std::string value;
    if (offset != kEmptyString) {
      if (offset >= table.size()) return malformed("a string offset points past the string table");
      // The value ends at the first NUL from the offset on, so several offsets may share one
      // string, or start in the middle of another.
      const std::size_t end = table.find('\0', offset);
      if (end == std::string_view::npos) return malformed("a string runs past the end of the string table");
      value.assign(table.substr(offset, end - offset));
    }
    // Positions past the known names are still checked above, then dropped.
    if (i < string_names.size()) info.strings.emplace(string_names[i], std::move(value));
  }
  return info;
}

}  // namespace harness
