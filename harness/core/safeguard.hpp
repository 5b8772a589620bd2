#pragma once
// The safeguard for failures that cannot unwind: captured output is shown before the process aborts.

#include <exception>

namespace harness {

// While it lives, std::terminate (an exception escaping a noexcept function, or one thrown while
// another unwinds) first locks standard error and then standard output for good, writes the bytes
// captured by the terminating thread to the real standard output, writes the panic report to
// standard error, and aborts. The previous handler is put back on destruction. Install it once per
// run, on the main thread.
class PanicSafeguard {
 public:
  PanicSafeguard();
  ~PanicSafeguard();
  PanicSafeguard(const PanicSafeguard&) = delete;
  PanicSafeguard& operator=(const PanicSafeguard&) = delete;

 private:
  std::terminate_handler previous_;
};

}  // namespace harness
