// session: a child we talk to, on Windows. The Windows build does not drive one yet: every start is
// refused, before anything is created, with an error that says what is missing, so a suite can tell
// a system without a pseudo-console from this build's own gap.
#include "platform/process_os.hpp"
#include "platform/session.hpp"
#include "platform/win32.hpp"

namespace platform {

Result<std::unique_ptr<Session>> Session::start(const LaunchSpec& spec, std::optional<TerminalSize> terminal) {
  if (Status refused = process_os::check_launch(spec)) return *refused;
  std::string missing = "interactive launches are not built for Windows yet";
  if (terminal) {
    // The pseudo-console came with Windows 10 1809; older systems and some emulations lack it.
    using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
    const bool has_console =
        win32::optional_export<CreatePseudoConsoleFn>(L"kernel32.dll", "CreatePseudoConsole") != nullptr;
    missing = has_console ? "launches on a pseudo-console are not built for Windows yet"
                          : "this system has no pseudo-console (kernel32.dll lacks CreatePseudoConsole)";
  }
  return Error::custom(ErrorKind::unsupported, missing, "launch \"" + spec.program + "\"");
}

}  // namespace platform
