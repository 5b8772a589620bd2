// thread: threads of the toolchain's pthreads layer with a chosen stack size, named through
// SetThreadDescription.
//
// The threads come from pthread_create (which starts them with _beginthreadex): the C++ runtime of
// this toolchain keeps its per-thread data (exception state, thread_local objects) in keys of the same
// pthreads layer, and tears it down at thread exit reliably only for threads that layer created.
#include <cerrno>

#include <pthread.h>

#include "platform/thread.hpp"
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

// Shared between the thread and its owner; `panicked` is read only after the wait on the thread's
// handle, which orders it after the thread's write.
struct Packet {
  std::string name;
  std::function<void()> body;
  bool panicked = false;
};

void name_current_thread(const std::string& name) {
  using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Windows 10 1607 and later; older systems and some wine versions lack it.
  static const auto set_description =
      win32::optional_export<SetDescriptionFn>(L"kernel32.dll", "SetThreadDescription");
  if (set_description == nullptr || name.empty()) return;
  const std::wstring w = win32::wide(name.substr(0, name.find('\0')));
  set_description(::GetCurrentThread(), w.c_str());
}

void* thread_main(void* arg) {
  // The thread holds its own reference so that an owner that detaches and goes away early leaves
  // the packet alive until the body is done.
  std::shared_ptr<Packet> packet(*static_cast<std::shared_ptr<Packet>*>(arg));
  delete static_cast<std::shared_ptr<Packet>*>(arg);
  name_current_thread(packet->name);
  try {
    packet->body();
  } catch (...) {
    packet->panicked = true;
  }
  // Release what the body captured here, on the thread that ran it, not wherever the packet dies.
  packet->body = nullptr;
  return nullptr;
}

}  // namespace

struct Thread::State {
  pthread_t handle;
  std::shared_ptr<Packet> packet;
  bool joined = false;
};

Thread::Thread() = default;
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (joinable()) ::pthread_detach(state_->handle);
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() {
  if (joinable()) ::pthread_detach(state_->handle);
}

bool Thread::join() {
  if (!joinable()) return false;
  ::pthread_join(state_->handle, nullptr);
  state_->joined = true;
  return state_->packet->panicked;
}

bool Thread::joinable() const { return state_ != nullptr && !state_->joined; }

Result<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> body) {
  auto packet = std::make_shared<Packet>();
  packet->name = std::move(name);
  packet->body = std::move(body);

  auto state = std::make_unique<Thread::State>();
  state->packet = packet;
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return Error::from_os(ERROR_NOT_ENOUGH_MEMORY, "pthread_attr_init");
  // The size becomes the stack reservation of the underlying system thread: only the pages the
  // thread touches use memory.
  ::pthread_attr_setstacksize(&attr, stack_size);
  auto* arg = new std::shared_ptr<Packet>(packet);
  ::SetLastError(ERROR_SUCCESS);
  const int rc = ::pthread_create(&state->handle, &attr, thread_main, arg);
  const DWORD code = ::GetLastError();
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    // The system's own code when thread creation set one, else the closest system code for the errno.
    const DWORD os_code = code != ERROR_SUCCESS ? code : rc == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_INVALID_PARAMETER;
    Error error = Error::from_os(static_cast<int>(os_code), "CreateThread");
    // Out of memory for another stack, or a thread limit: callers treat would_block as "run it here".
    if (rc == EAGAIN || os_code == ERROR_NOT_ENOUGH_MEMORY || os_code == ERROR_MAX_THRDS_REACHED) {
      error.kind = ErrorKind::would_block;
    }
    return error;
  }
  Thread thread;
  thread.state_ = std::move(state);
  return thread;
}

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

}  // namespace platform
