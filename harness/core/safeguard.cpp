#include "harness/core/safeguard.hpp"

#include <cstdlib>

#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/payload.hpp"
#include "platform/stdio.hpp"

namespace harness {
namespace {

[[noreturn]] void on_terminate() noexcept {
  // Error first, then output, the same order everywhere, so two terminating threads cannot each hold
  // one lock; the second simply waits until the first has aborted the process.
  lock_console_for_good();
  if (auto buffer = remove_capture()) {
    // The lock is held only if this very thread failed while appending; its bytes are then
    // half-written and are skipped rather than waited for forever.
    if (buffer->mutex.try_lock()) {
      (void)platform::write_std(platform::StdStream::out, buffer->bytes);
      buffer->mutex.unlock();
    }
  }
  // The slot is empty now, so the report goes to standard error.
  if (auto error = std::current_exception()) {
    const CaughtPayload payload = inspect_exception(error);
    write_panic_report(report_message(payload), report_location(payload));
  } else {
    write_panic_report("std::terminate was called without an active exception", fallback_location());
  }
  std::abort();
}

}  // namespace

PanicSafeguard::PanicSafeguard() : previous_(std::set_terminate(&on_terminate)) {}

PanicSafeguard::~PanicSafeguard() { std::set_terminate(previous_); }

}  // namespace harness
