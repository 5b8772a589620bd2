// backtrace: glibc's frame walker and symbol lookup.
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include <execinfo.h>

#include "platform/backtrace.hpp"

namespace platform {

std::string capture_backtrace() {
  constexpr int kMaxFrames = 128;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  if (count <= 1) return {};
  // backtrace_symbols allocates; when it cannot, bare addresses still help.
  char** symbols = ::backtrace_symbols(frames, count);
  std::string text;
  // Frame 0 is this function itself.
  for (int i = 1; i < count; ++i) {
    if (symbols != nullptr) {
      text += symbols[i];
    } else {
      char digits[2 * sizeof(void*)];
      auto end = std::to_chars(digits, digits + sizeof digits,
                               reinterpret_cast<std::uintptr_t>(frames[i]), 16).ptr;
      text += "0x";
      text.append(digits, end);
    }
    text += '\n';
  }
  std::free(symbols);
  return text;
}

}  // namespace platform
