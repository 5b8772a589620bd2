#include "harness/text/quote.hpp"

#include <charconv>

#include "harness/text/decimal.hpp"
#include "harness/text/utf8.hpp"

namespace harness {
namespace {

// The length of the well-formed UTF-8 sequence starting at `text[at]`, or 0 when none starts there.
std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() - at < length || !is_valid_utf8(text.substr(at, length))) return 0;
  return length;
}

void append_hex_byte(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

// Appends the character at `text[at]` as the messages show it and returns where the next one starts:
// line feed, carriage return and tab as \n \r \t, other control characters and bytes that are not
// UTF-8 as \xHH, anything else as it is. Inside quotes, `\` and `"` are escaped too.
std::size_t append_shown(std::string& out, std::string_view text, std::size_t at, bool quoted) {
  const auto byte = static_cast<unsigned char>(text[at]);
  switch (byte) {
    case '"': out += quoted ? "\\\"" : "\""; return at + 1;
    case '\\': out += quoted ? "\\\\" : "\\"; return at + 1;
    case '\n': out += "\\n"; return at + 1;
    case '\r': out += "\\r"; return at + 1;
    case '\t': out += "\\t"; return at + 1;
    default: break;
  }
  if (byte < 0x20 || byte == 0x7F) {
    append_hex_byte(out, byte);
    return at + 1;
  }
  if (byte < 0x80) {
    out += static_cast<char>(byte);
    return at + 1;
  }
  if (const std::size_t length = utf8_length_at(text, at); length != 0) {
    out.append(text.substr(at, length));
    return at + length;
  }
  append_hex_byte(out, byte);
  return at + 1;
}

void append_unicode_escape(std::string& out, unsigned code) {
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, code, 16).ptr;
  out += "\\u{";
  out.append(digits, end);
  out += '}';
}

}  // namespace

std::string quote_for_message(std::string_view text, std::size_t limit) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size() && i < limit) i = append_shown(out, text, i, true);
  out += '"';
  if (i < text.size()) out += "... (" + decimal(text.size() - i) + " more bytes left out)";
  return out;
}

std::string escape_controls(std::string_view text) {
  std::size_t plain = 0;
  while (plain < text.size()) {
    const auto byte = static_cast<unsigned char>(text[plain]);
    if (byte < 0x20 || byte >= 0x7F) break;
    ++plain;
  }
  if (plain == text.size()) return std::string(text);
  std::string out(text.substr(0, plain));
  for (std::size_t i = plain; i < text.size();) i = append_shown(out, text, i, false);
  return out;
}

std::string quote_for_panic_check(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      append_unicode_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls, are two bytes in UTF-8: C2 80 to C2 9F.
      append_unicode_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

}  // namespace harness
