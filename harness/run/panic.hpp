#pragma once
// Panics: test failures raised as exceptions that carry a message and the position they came from.

#include <exception>
#include <source_location>
#include <string>

namespace harness {

// A test failure. The panic report (thread, position, message) is written when it is raised, before
// the stack unwinds, into the thread's capture buffer or to standard error.
class Panic : public std::exception {
 public:
  Panic(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

// Writes the panic report for `message` at `where`, then throws Panic.
[[noreturn]] void fail(std::string message, std::source_location where = std::source_location::current());

}  // namespace harness
