// Fuzz target: lossy UTF-8 decoding, against a reference decoder written from the table of
// well-formed byte sequences, one code point at a time: every maximal subpart of an ill-formed
// sequence becomes one U+FFFD.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/input.hpp"
#include "harness/text/utf8.hpp"

namespace {

// The well-formed sequences: lead byte range, then the range of each following byte.
struct Row {
  std::uint8_t lead_lo, lead_hi;
  int trail_count;
  std::uint8_t second_lo, second_hi;
};
constexpr Row kRows[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

std::string reference_decode(std::string_view in, bool& valid) {
  std::string out;
  valid = true;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<std::uint8_t>(in[i]);
    if (lead < 0x80) {
      out += in[i++];
      continue;
    }
    const Row* row = nullptr;
    for (const Row& r : kRows) {
      if (lead >= r.lead_lo && lead <= r.lead_hi) row = &r;
    }
    std::size_t taken = 1;
    bool complete = false;
    if (row != nullptr) {
      for (int k = 0; k < row->trail_count; ++k) {
        if (i + taken >= in.size()) break;
        const auto b = static_cast<std::uint8_t>(in[i + taken]);
        const std::uint8_t lo = k == 0 ? row->second_lo : 0x80;
        const std::uint8_t hi = k == 0 ? row->second_hi : 0xBF;
        if (b < lo || b > hi) break;
        ++taken;
      }
      complete = taken == static_cast<std::size_t>(row->trail_count) + 1;
    }
    if (complete) {
      out.append(in.substr(i, taken));
    } else {
      out += "\xEF\xBF\xBD";
      valid = false;
    }
    i += taken;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::as_text(data, size);
  bool valid = false;
  const std::string expected = reference_decode(in, valid);
  const std::string decoded = harness::decode_lossy(in);
  if (decoded != expected) std::abort();
  if (harness::is_valid_utf8(in) != valid) std::abort();
  if (!harness::is_valid_utf8(decoded)) std::abort();
  if (harness::decode_lossy(decoded) != decoded) std::abort();
  return 0;
}
