// thread: the owner of a named thread and the edge where its body's exception is caught, over the
// per-platform start and naming of thread_os.hpp.
#include <cxxabi.h>

#include <atomic>

#include "platform/thread.hpp"
#include "platform/thread_os.hpp"

namespace platform {

// Shared between the thread and its owner; `panicked` is read only after pthread_join, which orders
// it after the thread's write. Outside the anonymous namespace because Thread::State holds one.
struct ThreadPacket {
  std::string name;
  std::function<void()> body;
  bool panicked = false;
};

namespace {

void* thread_main(void* arg) {
  // The thread holds its own reference so that an owner that detaches and goes away early leaves the
  // packet alive until the body is done.
  std::shared_ptr<ThreadPacket> packet(*static_cast<std::shared_ptr<ThreadPacket>*>(arg));
  delete static_cast<std::shared_ptr<ThreadPacket>*>(arg);
  thread_os::name_current_thread(packet->name);
  try {
    packet->body();
  } catch (abi::__forced_unwind&) {
    // Thread cancellation unwinds with this (glibc); swallowing it would abort the process.
    packet->panicked = true;
    throw;
  } catch (...) {
    packet->panicked = true;
  }
  // Release what the body captured here, on the thread that ran it, not wherever the packet dies.
  packet->body = nullptr;
  return nullptr;
}

std::atomic<bool> g_abandoned{false};

void abandon(pthread_t handle) {
  g_abandoned = true;
  ::pthread_detach(handle);
}

}  // namespace

struct Thread::State {
  pthread_t handle;
  std::shared_ptr<ThreadPacket> packet;
  bool joined = false;
};

Thread::Thread() = default;
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (joinable()) abandon(state_->handle);
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() {
  if (joinable()) abandon(state_->handle);
}

bool Thread::join() {
  if (!joinable()) return false;
  ::pthread_join(state_->handle, nullptr);
  state_->joined = true;
  return state_->packet->panicked;
}

bool Thread::joinable() const { return state_ != nullptr && !state_->joined; }

Result<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> body) {
  auto packet = std::make_shared<ThreadPacket>();
  packet->name = std::move(name);
  packet->body = std::move(body);

  auto state = std::make_unique<Thread::State>();
  state->packet = packet;
  auto* arg = new std::shared_ptr<ThreadPacket>(packet);
  Result<pthread_t> started = thread_os::start_thread(stack_size, thread_main, arg);
  if (!started) {
    delete arg;
    return started.error();
  }
  state->handle = started.value();
  Thread thread;
  thread.state_ = std::move(state);
  return thread;
}

bool threads_abandoned() { return g_abandoned; }

}  // namespace platform
