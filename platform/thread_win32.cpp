// thread: threads of the toolchain's pthreads layer with a chosen stack size, named through
// SetThreadDescription (the primitives of thread_os.hpp).
//
// The threads come from pthread_create (which starts them with _beginthreadex): the C++ runtime of
// this toolchain keeps its per-thread data (exception state, thread_local objects) in keys of the same
// pthreads layer, and tears it down at thread exit reliably only for threads that layer created.
#include <cerrno>

#include <pthread.h>

#include "platform/thread.hpp"
#include "platform/thread_os.hpp"
#include "platform/win32.hpp"

// The C++ runtime's registration of thread_local destructors (libsupc++).
extern "C" int __cxa_thread_atexit(void (*dtor)(void*), void* object, void* dso_handle);
extern "C" void* __dso_handle;

namespace platform {
namespace {

// With this toolchain, thread_local objects live in emulated TLS, whose memory is released by one
// pthread key's destructor, while their destructors run from another key's destructor that the C++
// runtime creates on its first registration. Key destructors run in order of creation, so when the
// TLS key is older, a thread's objects are destroyed after their memory was released: a crash, or a
// key lock left held and a hang in exit. Registering a no-op destructor while the process starts
// makes the runtime's key the older one.
const bool kThreadExitKeyFirst = [] {
  __cxa_thread_atexit([](void*) {}, nullptr, &__dso_handle);
  return true;
}();

}  // namespace

void thread_os::block_asynchronous_signals() {}

void thread_os::name_current_thread(const std::string& name) {
  using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Windows 10 1607 and later; older systems and some wine versions lack it.
  static const auto set_description =
      win32::optional_export<SetDescriptionFn>(L"kernel32.dll", "SetThreadDescription");
  if (set_description == nullptr || name.empty()) return;
  const std::wstring w = win32::wide(name.substr(0, name.find('\0')));
  set_description(::GetCurrentThread(), w.c_str());
}

Result<pthread_t> thread_os::start_thread(std::size_t stack_size, void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return Error::from_os(ERROR_NOT_ENOUGH_MEMORY, "pthread_attr_init");
  // The size becomes the stack reservation of the underlying system thread: only the pages the
  // thread touches use memory.
  ::pthread_attr_setstacksize(&attr, stack_size);
  pthread_t handle;
  ::SetLastError(ERROR_SUCCESS);
  const int rc = ::pthread_create(&handle, &attr, entry, arg);
  const DWORD code = ::GetLastError();
  ::pthread_attr_destroy(&attr);
  if (rc == 0) return handle;
  // The system's own code when thread creation set one, else the closest system code for the errno.
  const DWORD os_code = code != ERROR_SUCCESS ? code : rc == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_INVALID_PARAMETER;
  Error error = Error::from_os(static_cast<int>(os_code), "CreateThread");
  // Out of memory for another stack, or a thread limit: callers treat would_block as "run it here".
  if (rc == EAGAIN || os_code == ERROR_NOT_ENOUGH_MEMORY || os_code == ERROR_MAX_THRDS_REACHED) {
    error.kind = ErrorKind::would_block;
  }
  return error;
}

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

}  // namespace platform
