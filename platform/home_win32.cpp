// home: the profile directory of the user the process runs as.
#include "platform/home.hpp"
#include "platform/win32.hpp"

// After <windows.h>, which it needs.
#include <userenv.h>

namespace platform {

std::optional<std::string> user_profile_dir() {
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return std::nullopt;
  win32::Handle token(raw_token);
  DWORD size = 0;
  // The first call only reports the size needed, terminating NUL included.
  ::GetUserProfileDirectoryW(token.get(), nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  if (!::GetUserProfileDirectoryW(token.get(), buffer.data(), &size)) return std::nullopt;
  if (const std::size_t nul = buffer.find(L'\0'); nul != std::wstring::npos) buffer.resize(nul);
  if (buffer.empty()) return std::nullopt;
  return win32::narrow(buffer);
}

}  // namespace platform
