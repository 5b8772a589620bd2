#pragma once
// UTF-8 and UTF-16 conversion for the Windows API edge; pure logic, built and tested everywhere.

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16. Each maximal invalid subsequence becomes U+FFFD, so the result is always valid.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace platform
