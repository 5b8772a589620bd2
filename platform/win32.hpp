#pragma once
// Helpers shared by the *_win32.cpp files only: text at the API edge, handle owner, optional exports.
// Never included by a neutral header.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/utf16.hpp"

namespace platform::win32 {

// UTF-8 to the API's UTF-16 (invalid bytes become U+FFFD).
inline std::wstring wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// The API's UTF-16 to UTF-8.
inline std::string narrow(std::wstring_view text) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The last error of the calling thread as an Error naming `context`.
inline Error last_error(std::string context) {
  return Error::from_os(static_cast<int>(::GetLastError()), std::move(context));
}

inline std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// A move-only handle; reset() is safe twice. Holds null or INVALID_HANDLE_VALUE when empty.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// An export of a system DLL that not every Windows (or wine) has, or null. The module is loaded once
// and never freed, so the pointer stays good.
template <class Fn>
Fn optional_export(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  if (handle == nullptr) handle = ::LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle == nullptr) return nullptr;
  // Casting through a generic function pointer keeps -Wcast-function-type quiet.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(handle, name)));
}

}  // namespace platform::win32
