// thread: Win32 threads with a chosen stack reservation and a description the debugger shows.
#include "platform/thread.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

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

DWORD WINAPI thread_main(void* arg) {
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
  return 0;
}

}  // namespace

struct Thread::State {
  win32::Handle handle;
  std::shared_ptr<Packet> packet;
  bool joined = false;
};

Thread::Thread() = default;
Thread::Thread(Thread&&) noexcept = default;

// Closing the handle of a running thread detaches it; the thread runs on.
Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) state_ = std::move(other.state_);
  return *this;
}

Thread::~Thread() = default;

bool Thread::join() {
  if (!joinable()) return false;
  ::WaitForSingleObject(state_->handle.get(), INFINITE);
  state_->handle.reset();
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
  auto* arg = new std::shared_ptr<Packet>(packet);
  // The size is a reservation, not a commitment: only the pages the thread touches use memory. The
  // system rounds it up to its allocation granularity.
  DWORD id = 0;
  HANDLE handle = ::CreateThread(nullptr, stack_size, thread_main, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (handle == nullptr) {
    const DWORD code = ::GetLastError();
    delete arg;
    Error error = Error::from_os(static_cast<int>(code), "CreateThread");
    // Out of memory for another stack, or a thread limit: callers treat would_block as "run it here".
    if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_MAX_THRDS_REACHED) error.kind = ErrorKind::would_block;
    return error;
  }
  state->handle = win32::Handle(handle);
  Thread thread;
  thread.state_ = std::move(state);
  return thread;
}

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

}  // namespace platform
