// utf16: conversions between the UTF-8 we keep inside and the UTF-16 that Windows speaks.
#include "platform/utf16.hpp"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point of at most U+10FFFF that is not a surrogate. Nothing here checks that; the
// byte bounds in utf8_to_utf16 ensure it.
void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 leaves 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten bits, 0x200, give
    // 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC takes this branch: the bit groups 0x2, 0x02 and 0x2C become E2 82 AC.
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

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields two.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The bounds of the second byte rule out overlong forms, surrogates and values past U+10FFFF, so
    // a sequence that fails here is cut at its maximal valid prefix (one U+FFFD per such prefix).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      // ED 9F BF is U+D7FF; ED A0 would begin the surrogates.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence; each is replaced
      // alone.
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    // Counts the lead and the continuation bytes accepted so far. A byte that fails is not
    // counted, so it is read again as a possible lead: E2 82 7A gives U+FFFD and then z.
    std::size_t taken = 1;
    bool valid = true;
    for (; taken < length; ++taken) {
      if (i + taken >= text.size()) {
        valid = false;
        break;
      }
      const auto c = static_cast<unsigned char>(text[i + taken]);
      const unsigned char lo = taken == 1 ? low : 0x80;
      const unsigned char hi = taken == 1 ? high : 0xBF;
      if (c < lo || c > hi) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
      out += static_cast<char16_t>(kReplacement);
      i += taken;
      continue;
    }
    append_utf16(out, cp);
    i += length;
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  // A first guess: one unit can need three bytes, and the string then grows.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For D83D DE00, 0x3D << 10 is 0xF400; adding 0x200 and 0x10000 makes 0x1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A high surrogate without its low half lands here too. One unit is used up, so the next is
      // decoded on its own.
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace platform
