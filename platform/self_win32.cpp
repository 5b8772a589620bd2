// self: the running program, from the loader and the wide command line.
#include "platform/self.hpp"
#include "platform/win32.hpp"

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace platform {

Result<std::string> current_exe() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return win32::last_error("GetModuleFileNameW");
    // A truncated path fills the buffer exactly; try again with more room.
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::narrow(buffer);
    }
    if (buffer.size() >= 32768) return win32::last_error("GetModuleFileNameW");
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> process_args() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(win32::narrow(argv[i]));
  ::LocalFree(argv);
  return args;
}

}  // namespace platform
