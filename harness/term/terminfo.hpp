#pragma once
// A terminal description and the reader of compiled terminfo entries.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace harness {

// What a terminal can do, by capability short name.
struct TermInfo {
  // The names of the entry's first line ("xterm", "xterm terminal emulator (X Window System)").
  std::vector<std::string> names;
  // Boolean capabilities that are set; an unset one is simply missing.
  std::map<std::string, bool, std::less<>> booleans;
  // Numeric capabilities that are present.
  std::map<std::string, std::uint32_t, std::less<>> numbers;
  // String capabilities that are present, as raw bytes (parameters still unexpanded).
  std::map<std::string, std::string, std::less<>> strings;

  // The number `name`, or nothing when absent.
  std::optional<std::uint32_t> number(std::string_view name) const;
  // The string `name`, or null when absent.
  const std::string* string(std::string_view name) const;
  // Whether the boolean `name` is set.
  bool flag(std::string_view name) const;
};

// Reads a compiled terminfo entry (magic 0432 with 16-bit numbers, or 01036 with 32-bit numbers).
// Data after the standard sections (the extended capabilities) is ignored. Fails with an invalid-data
// error naming the fault when the magic number is unknown, a section runs past the end of the data, or
// a string offset points outside the string table or at a value with no terminating NUL.
platform::Result<TermInfo> parse_terminfo(std::string_view bytes);

}  // namespace harness
