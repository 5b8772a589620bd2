// sysinfo: the processor count the system reports.
#include "platform/sysinfo.hpp"
#include "platform/win32.hpp"

namespace platform {

std::size_t available_parallelism() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

}  // namespace platform
