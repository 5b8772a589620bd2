#pragma once
// The first stage of parsing: splits the arguments into option uses and positional arguments.

#include <array>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "harness/cli/option_table.hpp"
#include "harness/cli/parse.hpp"

namespace harness {

// The arguments sorted by option, in command-line order within each option.
struct Recognised {
  std::array<std::vector<std::string>, kOptionCount> uses;  // one entry per use; "" for a flag
  std::vector<std::string> positional;

  bool present(OptionId id) const { return !uses[static_cast<std::size_t>(id)].empty(); }
  // The value of the option's first use, or nullptr when it is absent.
  const std::string* value(OptionId id) const {
    const auto& list = uses[static_cast<std::size_t>(id)];
    return list.empty() ? nullptr : &list.front();
  }
  // Every value the option was given, in command-line order.
  const std::vector<std::string>& values(OptionId id) const {
    return uses[static_cast<std::size_t>(id)];
  }
};

// Reads `args` (without the program name) left to right. Fails with the exact message of the first
// unknown name, flag given a value, or value option without a value; after reading, with the first
// option in table order used more than once (only --skip may repeat).
std::variant<Recognised, ParseError> recognise(std::span<const std::string> args);

}  // namespace harness
