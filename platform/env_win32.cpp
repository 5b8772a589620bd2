// env: reads of the process environment through the wide API, so values keep every character
// whatever the ANSI code page. We never change our own environment.
#include "platform/env.hpp"
#include "platform/win32.hpp"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::wstring w = win32::wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(w.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      // 0 is both "unset" and "set to the empty string"; only the error code tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win32::narrow(value);
    }
    value.resize(n);
  }
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> vars;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return vars;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    // Names of the hidden per-drive directories ("=C:=C:\dir") start with '=', so the name ends at
    // the first '=' after the first character.
    const std::size_t equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) {
      vars.emplace_back(win32::narrow(text), std::string());
    } else {
      vars.emplace_back(win32::narrow(text.substr(0, equals)), win32::narrow(text.substr(equals + 1)));
    }
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return vars;
}

bool env_names_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // As the system compares names: ordinally, each character upper-cased by its own tables, so that
  // "name_ä" and "NAME_Ä" are one variable, not only names that differ in ASCII letters.
  const std::wstring x = win32::wide(a);
  const std::wstring y = win32::wide(b);
  return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace platform
