#include "harness/core/capture.hpp"

#include <atomic>

namespace harness {
namespace {

thread_local std::shared_ptr<CaptureBuffer> t_slot;
thread_local std::string t_thread_name = "<unnamed>";
// Set on the entry's thread instead of its name: touching the string above makes the thread set up its
// thread-local objects and arrange their destruction, which a run that never reports a panic of its
// main thread does not need.
thread_local bool t_main = false;
// Set once any capture was installed; until then printing skips the slot lookup. A thread only ever
// reads a slot it filled itself, so relaxed ordering is enough.
std::atomic<bool> g_capture_used{false};

// One lock per console stream. Created on first use and never destroyed: threads abandoned by a
// fail-fast stop may still print while the process runs its exit handlers. Recursive, because the
// thread that locks them for good goes on printing its report through the same paths.
std::recursive_mutex& console_lock(platform::StdStream stream) {
  static auto* const locks = new std::recursive_mutex[2];
  return locks[stream == platform::StdStream::out ? 0 : 1];
}

// Appends to the slot's buffer; false when the calling thread has none.
bool append_to_slot(std::string_view text) {
  if (!g_capture_used.load(std::memory_order_relaxed)) return false;
  const auto& buffer = t_slot;
  if (!buffer) return false;
  std::lock_guard lock(buffer->mutex);
  try {
    buffer->bytes.append(text);
  } catch (...) {
    // A print that cannot be kept is dropped; the case goes on.
  }
  return true;
}

}  // namespace

std::shared_ptr<CaptureBuffer> install_capture(std::shared_ptr<CaptureBuffer> buffer) {
  g_capture_used.store(true, std::memory_order_relaxed);
  auto previous = std::move(t_slot);
  t_slot = std::move(buffer);
  return previous;
}

std::shared_ptr<CaptureBuffer> remove_capture() { return std::move(t_slot); }

void print_out(std::string_view text) {
  if (append_to_slot(text)) return;
  (void)write_console(platform::StdStream::out, text);
}

void print_err(std::string_view text) {
  if (append_to_slot(text)) return;
  (void)write_console(platform::StdStream::err, text);
}

platform::Status write_console(platform::StdStream stream, std::string_view bytes) {
  std::lock_guard lock(console_lock(stream));
  return platform::write_std(stream, bytes);
}

void lock_console_for_good() {
  console_lock(platform::StdStream::err).lock();
  console_lock(platform::StdStream::out).lock();
}

void set_current_thread_name(std::string name) {
  t_main = false;
  t_thread_name = std::move(name);
}

void name_current_thread_main() { t_main = true; }

const std::string& current_thread_name() {
  if (t_main) {
    static const std::string* const main = new std::string("main");
    return *main;
  }
  return t_thread_name;
}

}  // namespace harness
