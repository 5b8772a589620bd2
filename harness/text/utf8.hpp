#pragma once
// UTF-8 checks and lossy decoding.

#include <string>
#include <string_view>

namespace harness {

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal invalid subsequence replaced by U+FFFD (substitution of maximal
// subparts); valid input comes out unchanged.
std::string decode_lossy(std::string_view bytes);

}  // namespace harness
