// thread: pthreads with a chosen stack size and an OS-visible name (the primitives of thread_os.hpp).
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/thread.hpp"
#include "platform/thread_os.hpp"

namespace platform {
namespace {

// Linux keeps at most 15 bytes of a thread name (16 with the NUL); longer names make
// pthread_setname_np fail with ERANGE. Cut at a UTF-8 character boundary so tools that show the
// name do not print half a character.
constexpr std::size_t kMaxOsNameBytes = 15;

// The name up to its first NUL, cut to kMaxOsNameBytes; the length of what the OS keeps.
std::size_t os_name_length(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  if (name.size() <= kMaxOsNameBytes) return name.size();
  std::size_t end = kMaxOsNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return end;
}

std::size_t effective_stack_size(std::size_t requested) {
  const long page_value = ::sysconf(_SC_PAGESIZE);
  const std::size_t page = page_value > 0 ? static_cast<std::size_t>(page_value) : 4096;
  std::size_t size = requested;
  const std::size_t minimum = PTHREAD_STACK_MIN;
  if (size < minimum) size = minimum;
  const std::size_t remainder = size % page;
  if (remainder != 0) {
    const std::size_t pad = page - remainder;
    // A request within a page of SIZE_MAX cannot be met anyway; round down instead of wrapping.
    size = size > SIZE_MAX - pad ? size - remainder : size + pad;
  }
  return size;
}

}  // namespace

void thread_os::block_asynchronous_signals() {
  sigset_t set;
  sigfillset(&set);
  // A fault, or a write into a closed pipe, is raised at the thread that caused it, and must reach it.
  for (int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGPIPE}) sigdelset(&set, own);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void thread_os::name_current_thread(const std::string& name) {
  // On the stack: every case thread is named, and a heap copy would be its first allocation.
  char os_name[kMaxOsNameBytes + 1];
  const std::size_t length = os_name_length(name);
  if (length == 0) return;
  std::memcpy(os_name, name.data(), length);
  os_name[length] = '\0';
  ::pthread_setname_np(::pthread_self(), os_name);
}

Result<pthread_t> thread_os::start_thread(std::size_t stack_size, void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  int rc = ::pthread_attr_init(&attr);
  if (rc != 0) return Error::from_os(rc, "pthread_attr_init");
  rc = ::pthread_attr_setstacksize(&attr, effective_stack_size(stack_size));
  if (rc != 0) {
    ::pthread_attr_destroy(&attr);
    return Error::from_os(rc, "pthread_attr_setstacksize");
  }
  pthread_t handle;
  rc = ::pthread_create(&handle, &attr, entry, arg);
  ::pthread_attr_destroy(&attr);
  // EAGAIN (a thread or memory limit) maps to would_block, which callers treat as "run it here".
  if (rc != 0) return Error::from_os(rc, "pthread_create");
  return handle;
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::gettid()); }

}  // namespace platform
