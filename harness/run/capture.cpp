#include "harness/run/capture.hpp"

#include <atomic>

#include "platform/stdio.hpp"

namespace harness {
namespace {

thread_local std::shared_ptr<CaptureBuffer> t_slot;
thread_local std::string t_thread_name = "<unnamed>";
// Set once any capture was installed; until then printing skips the slot lookup.
std::atomic<bool> g_capture_used{false};

// Appends to the slot's buffer; false when the calling thread has none.
bool append_to_slot(std::string_view text) {
  if (!g_capture_used.load(std::memory_order_relaxed)) return false;
  const auto& buffer = t_slot;
  if (!buffer) return false;
  std::lock_guard lock(buffer->mutex);
  buffer->bytes.append(text);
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
  (void)platform::write_std(platform::StdStream::out, text);
}

void print_err(std::string_view text) {
  if (append_to_slot(text)) return;
  (void)platform::write_std(platform::StdStream::err, text);
}

void set_current_thread_name(std::string name) { t_thread_name = std::move(name); }
const std::string& current_thread_name() { return t_thread_name; }

}  // namespace harness
