/*
 * Raises a test failure: builds a report from the current thread and the source position, prints
 * it, then throws.
 */
#include "harness/run/panic.hpp"

#include <string>

#include "harness/run/capture.hpp"
#include "platform/thread.hpp"

namespace harness {

void fail(std::string message, std::source_location where) {
  std::string report = "\nthread '" + current_thread_name() + "' (" +
                       std::to_string(platform::current_thread_id()) + ") panicked at " +
                       where.file_name() + ":" + std::to_string(where.line()) + ":" +
                       std::to_string(where.column()) + ":\n" + message + "\n";
  print_err(report);
  // The report already holds a copy of the message, so it can be moved.
  throw Panic(std::move(message), where);
}

}  // namespace harness
