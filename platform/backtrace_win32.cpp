// backtrace: return addresses of the calling thread, named by module and offset (no symbol lookup).
#include <charconv>
#include <cstdint>

#include "platform/backtrace.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

void append_hex(std::string& text, std::uintptr_t value) {
  char digits[2 * sizeof value];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  text += "0x";
  text.append(digits, end);
}

}  // namespace

std::string capture_backtrace() {
  // 62 is the most frames CaptureStackBackTrace takes on older systems.
  constexpr ULONG kMaxFrames = 62;
  void* frames[kMaxFrames];
  // Skip this function itself.
  const USHORT count = ::CaptureStackBackTrace(1, kMaxFrames, frames, nullptr);
  std::string text;
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    DWORD length = 0;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(frames[i]), &module)) {
      length = ::GetModuleFileNameW(module, path, MAX_PATH);
    }
    if (length != 0 && length < MAX_PATH) {
      std::wstring_view name(path, length);
      const std::size_t slash = name.rfind(L'\\');
      if (slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
      text += win32::narrow(name);
      text += '+';
      append_hex(text, reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module));
    } else {
      append_hex(text, reinterpret_cast<std::uintptr_t>(frames[i]));
    }
    text += '\n';
  }
  return text;
}

}  // namespace platform
