#pragma once
// Output capture: the per-thread capture slot and the print facilities that honour it.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/stdio.hpp"

namespace harness {

// A case's captured bytes, shared by the case thread and the runner that copies them out.
struct CaptureBuffer {
  std::mutex mutex;
  std::string bytes;
};

// Puts `buffer` into the calling thread's slot and returns what was there.
std::shared_ptr<CaptureBuffer> install_capture(std::shared_ptr<CaptureBuffer> buffer);
// Empties the calling thread's slot and returns what was there.
std::shared_ptr<CaptureBuffer> remove_capture();

// Print to standard output / standard error: appended to the calling thread's capture buffer when
// its slot holds one, otherwise written to the console stream. std::cout and std::cerr are routed
// through these once the harness entry has started. Failures are ignored.
void print_out(std::string_view text);
void print_err(std::string_view text);

// Writes straight to the console stream, never captured, under the stream's process-wide lock (the
// one print_out/print_err take), so the write does not land inside another thread's print. Fails
// with the OS error of the write.
platform::Status write_console(platform::StdStream stream, std::string_view bytes);

// Takes the standard error lock, then the standard output lock, and never gives them back: after
// this only the calling thread reaches the console (the locks are recursive, so it still can).
// Used when the process is about to abort.
void lock_console_for_good();

// The name a panic report gives the calling thread ("main", a case name, or "<unnamed>").
void set_current_thread_name(std::string name);
// Names the calling thread "main", as set_current_thread_name("main") would, at no cost per thread.
void name_current_thread_main();
const std::string& current_thread_name();

}  // namespace harness
