// sysinfo: processors this process may run on.
#include <sched.h>
#include <unistd.h>

#include "platform/sysinfo.hpp"

namespace platform {

std::size_t available_parallelism() {
  // The affinity mask, not the machine's processor count: a process pinned by taskset or a
  // container's cpuset should not start more threads than it can run.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  } else {
    // EINVAL: the kernel knows more processors than a fixed cpu_set_t holds.
    for (int cpus = 2 * CPU_SETSIZE; cpus <= 64 * CPU_SETSIZE; cpus *= 2) {
      cpu_set_t* dynamic = CPU_ALLOC(cpus);
      if (dynamic == nullptr) break;
      const std::size_t size = CPU_ALLOC_SIZE(cpus);
      CPU_ZERO_S(size, dynamic);
      const bool got = ::sched_getaffinity(0, size, dynamic) == 0;
      const int count = got ? CPU_COUNT_S(size, dynamic) : 0;
      CPU_FREE(dynamic);
      if (count > 0) return static_cast<std::size_t>(count);
      if (got) break;
    }
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 0;
}

}  // namespace platform
