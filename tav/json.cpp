/*
 * Escaping is a single pass over the bytes, and json_quoted only adds the outer quotes to its
 * result, so both treat text alike.
 */
#include "tav/json.hpp"

namespace tav {

std::string json_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test
        // below 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

std::string json_quoted(std::string_view text) { return '"' + json_escape(text) + '"'; }

}  // namespace tav
