// thread: pthreads with a chosen stack size and an OS-visible name.
#include <cerrno>
#include <cxxabi.h>

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/thread.hpp"

namespace platform {
namespace {

// Linux keeps at most 15 bytes of a thread name (16 with the NUL); longer names make
// pthread_setname_np fail with ERANGE. Cut at a UTF-8 character boundary so tools that show the
// name do not print half a character.
constexpr std::size_t kMaxOsNameBytes = 15;

std::string os_thread_name(const std::string& name) {
  std::string cut = name.substr(0, name.find('\0'));
  if (cut.size() <= kMaxOsNameBytes) return cut;
  std::size_t end = kMaxOsNameBytes;
  while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
  cut.resize(end);
  return cut;
}

// Shared between the thread and its owner; `panicked` is read only after pthread_join, which
// orders it after the thread's write.
struct Packet {
  std::string name;
  std::function<void()> body;
  bool panicked = false;
};

void* thread_main(void* arg) {
  // The thread holds its own reference so that an owner that detaches and goes away early
  // leaves the packet alive until the body is done.
  std::shared_ptr<Packet> packet(*static_cast<std::shared_ptr<Packet>*>(arg));
  delete static_cast<std::shared_ptr<Packet>*>(arg);
  const std::string os_name = os_thread_name(packet->name);
  if (!os_name.empty()) ::pthread_setname_np(::pthread_self(), os_name.c_str());
  try {
    packet->body();
  } catch (abi::__forced_unwind&) {
    // Thread cancellation unwinds with this; swallowing it would abort the process.
    packet->panicked = true;
    throw;
  } catch (...) {
    packet->panicked = true;
  }
  // Release what the body captured here, on the thread that ran it, not wherever the packet dies.
  packet->body = nullptr;
  return nullptr;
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

  pthread_attr_t attr;
  int rc = ::pthread_attr_init(&attr);
  if (rc != 0) return Error::from_os(rc, "pthread_attr_init");
  rc = ::pthread_attr_setstacksize(&attr, effective_stack_size(stack_size));
  if (rc != 0) {
    ::pthread_attr_destroy(&attr);
    return Error::from_os(rc, "pthread_attr_setstacksize");
  }

  auto state = std::make_unique<Thread::State>();
  state->packet = packet;
  auto* arg = new std::shared_ptr<Packet>(packet);
  rc = ::pthread_create(&state->handle, &attr, thread_main, arg);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    // EAGAIN (a thread or memory limit) maps to would_block, which callers treat as "run it here".
    return Error::from_os(rc, "pthread_create");
  }
  Thread thread;
  thread.state_ = std::move(state);
  return thread;
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::gettid()); }

}  // namespace platform
