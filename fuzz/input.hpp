#pragma once
// Helpers shared by the fuzz targets: the input cut into pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte (NUL cannot occur inside a C string, so it makes a natural
// separator); an input of n NULs gives n + 1 pieces.
inline std::vector<std::string> split_at_nul(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t nul = text.find('\0');
    pieces.emplace_back(text.substr(0, nul));
    if (nul == std::string_view::npos) return pieces;
    text.remove_prefix(nul + 1);
  }
}

}  // namespace fuzz
