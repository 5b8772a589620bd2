#include "harness/text/escape.hpp"

#include "harness/text/utf8.hpp"

namespace harness {
namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

}  // namespace

std::string json_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // A strict reader refuses a document with bytes that are not UTF-8; the text it gets instead has
  // U+FFFD in their place, as the console shows captured output.
  std::string lossy;
  if (!is_valid_utf8(text)) {
    lossy = decode_lossy(text);
    text = lossy;
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string xml_chars(std::string_view bytes) {
  const std::string text = decode_lossy(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      out += kReplacementChar;
    } else if (byte == 0xEF && text.compare(i + 1, 1, "\xBF") == 0 && i + 2 < text.size() &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      out += kReplacementChar;  // U+FFFE or U+FFFF
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string xml_attribute_escape(std::string_view raw) {
  const std::string text = xml_chars(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      // A reader turns white space written as such into spaces (and a carriage return into a line
      // feed first); as references they come back as they were.
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string cdata_of(std::string_view output) {
  const std::string text = xml_chars(output);
  std::string out;
  std::string section;
  // Sections are closed only where the text needs it, and an empty one (at either end, or between two
  // line feeds) is left out. Doing this by position rather than by deleting "<![CDATA[]]>" afterwards
  // keeps text that itself contains "<![CDATA[" intact.
  auto close = [&] {
    if (section.empty()) return;
    out += "<![CDATA[";
    out += section;
    out += "]]>";
    section.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "]]>") == 0) {
      section += "]]";
      close();
      section += '>';
      i += 3;
    } else if (text.compare(i, 2, "<?") == 0) {
      section += '<';
      close();
      section += '?';
      i += 2;
    } else if (text[i] == '\n' || text[i] == '\r') {
      // A line feed would break the document's one line. A carriage return inside a section is read
      // back as a line feed (and a CR LF as one line feed), so it goes out as a reference too.
      close();
      out += text[i] == '\n' ? "&#xA;" : "&#xD;";
      ++i;
    } else {
      section += text[i];
      ++i;
    }
  }
  close();
  return out;
}

}  // namespace harness
