#pragma once
// EntryBuilder: builds compiled terminfo entries byte by byte for the reader and terminal tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/term/capability_names.hpp"

namespace harness::fixtures {

// Position of a capability name in a table of names (the test fails later if it is missing).
inline std::size_t position_of(std::span<const std::string_view> names, std::string_view name) {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

struct EntryBuilder {
  bool wide = false;  // 32-bit numbers (magic 01036)
  std::string names = "test|a test terminal";
  std::vector<std::uint8_t> booleans;
  std::vector<std::int64_t> numbers;   // stored as given; -1 is the absent marker
  std::vector<std::uint16_t> offsets;  // raw string offsets
  std::string table;

  EntryBuilder& flag(std::string_view name) {
    const std::size_t at = position_of(boolean_capability_names(), name);
    if (booleans.size() <= at) booleans.resize(at + 1, 0);
    booleans[at] = 1;
    return *this;
  }
  EntryBuilder& number(std::string_view name, std::int64_t value) {
    const std::size_t at = position_of(number_capability_names(), name);
    if (numbers.size() <= at) numbers.resize(at + 1, -1);
    numbers[at] = value;
    return *this;
  }
  // Points the string at `raw` (0xFFFF absent, 0xFFFE empty, anything else taken as it is).
  EntryBuilder& raw_offset(std::string_view name, std::uint16_t raw) {
    const std::size_t at = position_of(string_capability_names(), name);
    if (offsets.size() <= at) offsets.resize(at + 1, 0xFFFF);
    offsets[at] = raw;
    return *this;
  }
  // Appends `value` and its NUL to the table and points the string at it.
  EntryBuilder& string(std::string_view name, std::string_view value) {
    raw_offset(name, static_cast<std::uint16_t>(table.size()));
    table.append(value);
    table.push_back('\0');
    return *this;
  }

  std::string bytes() const {
    std::string out;
    auto put = [&out](std::int64_t value, std::size_t width) {
      for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::size_t names_size = names.size() + 1;
    put(wide ? 01036 : 0432, 2);
    put(static_cast<std::int64_t>(names_size), 2);
    put(static_cast<std::int64_t>(booleans.size()), 2);
    put(static_cast<std::int64_t>(numbers.size()), 2);
    put(static_cast<std::int64_t>(offsets.size()), 2);
    put(static_cast<std::int64_t>(table.size()), 2);
    out.append(names);
    out.push_back('\0');
    for (auto b : booleans) out.push_back(static_cast<char>(b));
    if ((names_size + booleans.size()) % 2 == 1) out.push_back('\0');
    for (auto n : numbers) put(n, wide ? 4 : 2);
    for (auto o : offsets) put(o, 2);
    out.append(table);
    return out;
  }
};

}  // namespace harness::fixtures
