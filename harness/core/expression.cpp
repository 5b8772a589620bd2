/*
 * Forms the text that a failed check shows for its values, and assembles the whole message before
 * raising it.
 */
#include "harness/core/expression.hpp"

#include <charconv>
#include <cstdio>

#include "harness/core/panic.hpp"
#include "harness/text/decimal.hpp"

namespace harness::detail {

std::string show_char(char32_t c) {
  // Between single quotes it is the single quote that needs the backslash, and the double quote
  // that does not.
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string quoted = quote_for_message(std::string(1, static_cast<char>(c)));
  // Swaps the outer double quotes for single ones, keeping what was escaped between them.
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

std::string show_integer(long long value) { return decimal(value); }

std::string show_unsigned(unsigned long long value) { return decimal(value); }

std::string show_floating(double value) {
  // The shortest form that reads back as the same value, so that two values that differ never show
  // alike.
  char buffer[32];
  // std::to_chars writes no terminating null, so the end pointer it returns sets the length.
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void fail_check(std::string_view expression, std::string_view op, const std::string* left,
                const std::string* right, std::string_view left_text, std::string_view right_text, bool texts,
                std::source_location where) {
  std::string message = "check failed: ";
  message += expression;
  if (left != nullptr && right != nullptr) {
    message += "\n  left:  " + *left;
    message += "\n  right: " + *right;
    // Only a failed equality is explained by how the texts differ; when != fails, the sides are
    // equal.
    if (texts && op == "==" && (has_several_lines(left_text) || has_several_lines(right_text))) {
      message += "\n  diff (- left, + right):\n" + indented(line_diff(left_text, right_text), "    ");
    }
  } else if (left != nullptr) {
    message += "\n  value: " + *left;
  }
  fail(std::move(message), where);
}

}  // namespace harness::detail
