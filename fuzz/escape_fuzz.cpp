// Fuzz target: JSON and XML escaping. Each escaped form is read back by a small reader that follows
// the format's rules, and what it reads must be the text that went in:
//   - a JSON string body gives back the lossy decoding of the input (the input itself when it is
//     UTF-8), and is UTF-8 with no raw control byte, so any JSON reader takes it;
//   - the XML text of a byte string is well-formed UTF-8 holding only characters XML allows, and is
//     the lossy decoding of the input with the characters XML cannot carry replaced;
//   - an attribute value and a CDATA run, read as an XML reader does, give back exactly that text.
//     The reader applies XML's own normalisation (a carriage return read as a line feed; tab, line
//     feed and carriage return in an attribute read as spaces), so every such character must have
//     been written as a reference to survive.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/input.hpp"
#include "harness/text/escape.hpp"
#include "harness/text/utf8.hpp"

namespace {

[[noreturn]] void fault() { std::abort(); }

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The body of a JSON string (between its quotes) read back; nothing when a JSON reader would refuse it.
// Bytes that are not escapes are taken as they are.
std::optional<std::string> read_json_string(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '"' || c < 0x20) return std::nullopt;
    if (c != '\\') {
      out += body[i];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (body.size() - i < 5) return std::nullopt;
        std::uint32_t cp = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
          const int d = hex_digit(body[i + k]);
          if (d < 0) return std::nullopt;
          cp = cp * 16 + static_cast<std::uint32_t>(d);
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;  // no pairs are ever written
        append_utf8(out, cp);
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// Whether `text` is UTF-8 made only of XML 1.0 characters.
bool is_xml_text(std::string_view text) {
  if (!harness::is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      return false;  // U+FFFE, U+FFFF
    }
  }
  return true;
}

// XML's end-of-line handling: CR LF and a lone CR are read as LF.
std::string end_of_lines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A double-quoted attribute value read back as an XML reader does (end-of-line handling, then each
// white-space character written as such becomes a space; character references are kept).
std::optional<std::string> read_attribute(std::string_view value) {
  if (!is_xml_text(value)) return std::nullopt;
  const std::string text = end_of_lines(value);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '"') return std::nullopt;
    if (c == '\t' || c == '\n') {
      out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const std::size_t semi = text.find(';', i);
    if (semi == std::string::npos) return std::nullopt;
    const std::string_view name = std::string_view(text).substr(i + 1, semi - i - 1);
    if (name == "amp") {
      out += '&';
    } else if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.size() >= 3 && name[0] == '#' && name[1] == 'x') {
      std::uint32_t cp = 0;
      for (char h : name.substr(2)) {
        const int d = hex_digit(h);
        if (d < 0 || cp > 0x10FFFF) return std::nullopt;
        cp = cp * 16 + static_cast<std::uint32_t>(d);
      }
      append_utf8(out, cp);
    } else {
      return std::nullopt;
    }
    i = semi;
  }
  return out;
}

// A run of CDATA sections and "&#xA;" / "&#xD;" references read back; nothing when it is not that,
// when a section is empty or holds "<?", or when the run spans two lines.
std::optional<std::string> read_cdata_run(std::string_view run) {
  constexpr std::string_view kOpen = "<![CDATA[", kClose = "]]>", kLineFeed = "&#xA;", kReturn = "&#xD;";
  if (run.find('\n') != std::string_view::npos) return std::nullopt;
  std::string out;
  while (!run.empty()) {
    if (run.substr(0, kLineFeed.size()) == kLineFeed) {
      out += '\n';
      run.remove_prefix(kLineFeed.size());
      continue;
    }
    if (run.substr(0, kReturn.size()) == kReturn) {
      out += '\r';
      run.remove_prefix(kReturn.size());
      continue;
    }
    if (run.substr(0, kOpen.size()) != kOpen) return std::nullopt;
    run.remove_prefix(kOpen.size());
    const std::size_t close = run.find(kClose);
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    const std::string_view section = run.substr(0, close);
    if (!is_xml_text(section) || section.find("<?") != std::string_view::npos) return std::nullopt;
    out += end_of_lines(section);
    run.remove_prefix(close + kClose.size());
  }
  return out;
}

// The lossy decoding of `bytes` with each character XML cannot carry replaced by U+FFFD, worked out
// code point by code point.
std::string expected_xml_text(std::string_view bytes) {
  const std::string decoded = harness::decode_lossy(bytes);
  std::string out;
  for (std::size_t i = 0; i < decoded.size();) {
    const auto lead = static_cast<unsigned char>(decoded[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(decoded[i + k]) & 0x3Fu);
    const bool allowed = (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') && cp != 0xFFFE && cp != 0xFFFF;
    if (allowed) {
      out.append(decoded, i, length);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::as_text(data, size);

  const std::string json = harness::json_escape(in);
  const auto json_back = read_json_string(json);
  if (!json_back || *json_back != harness::decode_lossy(in)) fault();
  if (!harness::is_valid_utf8(json)) fault();

  const std::string text = harness::xml_chars(in);
  if (!is_xml_text(text) || text != expected_xml_text(in)) fault();

  const auto attribute = read_attribute(harness::xml_attribute_escape(in));
  if (!attribute || *attribute != text) fault();

  const auto cdata = read_cdata_run(harness::cdata_of(in));
  if (!cdata || *cdata != text) fault();
  return 0;
}
