#pragma once
// Panics: test failures raised as exceptions that carry a message and the position they came from,
// and the panic report every panic produces.

#include <atomic>
#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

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

// A position as a panic report prints it: file:line:column.
struct PanicLocation {
  std::string_view file;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// What a report prints as the message of a payload that is not text.
inline constexpr std::string_view kNonTextPayload = "<non-text panic payload>";

// Writes the panic report of the calling thread: into its capture buffer when its slot holds one,
// else to standard error. Nothing is written for a case its run has abandoned (see AbandonScope). The header and the message go out in one write when together they fit in
// 512 bytes. Then, with TEST_BACKTRACE unset or "0", the hint line for the first report of the
// process only; with any other value, a backtrace of the calling thread. Never throws.
void write_panic_report(std::string_view message, const PanicLocation& where) noexcept;

// The position reports use for a failure whose raise position is unknown (an exception that is not a
// Panic, a failure text returned by a body): the running case's own position on the thread that runs
// it, else "<unknown>:0:0".
PanicLocation fallback_location();

// Once a run has stopped early (fail-fast, an I/O error on the report, a termination request), the
// cases still running are abandoned: their threads run on until the process ends, and the shutdown
// ending their children makes them fail, but nothing of theirs is printed from then on. While it
// lives, this makes `abandoned` (the run's flag, set when it stops) say whether the calling thread's
// case is abandoned; a termination request abandons every case by itself.
class AbandonScope {
 public:
  explicit AbandonScope(const std::atomic<bool>* abandoned);
  ~AbandonScope();
  AbandonScope(const AbandonScope&) = delete;
  AbandonScope& operator=(const AbandonScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Makes `where` the calling thread's fallback position while it lives. `where.file` must outlive it.
class FallbackLocationScope {
 public:
  explicit FallbackLocationScope(const PanicLocation& where);
  ~FallbackLocationScope();
  FallbackLocationScope(const FallbackLocationScope&) = delete;
  FallbackLocationScope& operator=(const FallbackLocationScope&) = delete;

 private:
  PanicLocation previous_;
  bool had_previous_;
};

}  // namespace harness
