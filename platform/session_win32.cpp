// session: a child we talk to, on Windows. Not built for this platform yet: every start is refused
// with an error that says so, before anything is created.
#include "platform/process_os.hpp"
#include "platform/session.hpp"

namespace platform {

Result<std::unique_ptr<Session>> Session::start(const LaunchSpec& spec, std::optional<TerminalSize> terminal) {
  if (Status refused = process_os::check_launch(spec)) return *refused;
  return Error::custom(ErrorKind::unsupported,
                       terminal ? "launches on a pseudo-console are not available in the Windows build"
                                : "interactive launches are not available in the Windows build",
                       "launch \"" + spec.program + "\"");
}

}  // namespace platform
