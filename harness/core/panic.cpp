#include "harness/core/panic.hpp"

#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "harness/core/capture.hpp"
#include "harness/text/utf8.hpp"
#include "platform/backtrace.hpp"
#include "platform/env.hpp"
#include "platform/shutdown.hpp"
#include "platform/thread.hpp"

namespace harness {
namespace {

constexpr std::size_t kReportBuffer = 512;
constexpr std::string_view kBacktraceHint =
    "note: run with `TEST_BACKTRACE=1` environment variable to display a backtrace\n";

// Cleared by the first report written without a backtrace, so only that one carries the hint.
std::atomic<bool> g_first_panic{true};

thread_local std::optional<PanicLocation> t_fallback;

// The abandoned flag of the run whose case this thread runs; null outside a case.
thread_local const std::atomic<bool>* t_abandoned = nullptr;

bool case_abandoned() { return t_abandoned && (t_abandoned->load() || platform::termination_requested()); }

// TEST_BACKTRACE, read once: unset, not valid UTF-8, or "0" means no backtrace.
bool backtrace_wanted() {
  static const bool wanted = [] {
    auto value = platform::get_env("TEST_BACKTRACE");
    return value && is_valid_utf8(*value) && *value != "0";
  }();
  return wanted;
}

// Appends to a fixed buffer until something does not fit; then only `fits` is false.
class Formatter {
 public:
  void put(std::string_view text) {
    if (!fits_ || text.size() > kReportBuffer - size_) {
      fits_ = false;
      return;
    }
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void put(std::uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  bool fits() const { return fits_; }
  std::string_view text() const { return {buffer_, size_}; }

 private:
  char buffer_[kReportBuffer];
  std::size_t size_ = 0;
  bool fits_ = true;
};

void put_header(Formatter& out, const PanicLocation& where) {
  out.put("\nthread '");
  out.put(current_thread_name());
  out.put("' (");
  out.put(platform::current_thread_id());
  out.put(") panicked at ");
  out.put(where.file);
  out.put(":");
  out.put(where.line);
  out.put(":");
  out.put(where.column);
  out.put(":\n");
}

std::string header_text(const PanicLocation& where) {
  std::string text = "\nthread '" + current_thread_name() + "' (" +
                     std::to_string(platform::current_thread_id()) + ") panicked at ";
  text.append(where.file);
  text += ':' + std::to_string(where.line) + ':' + std::to_string(where.column) + ":\n";
  return text;
}

}  // namespace

void write_panic_report(std::string_view message, const PanicLocation& where) noexcept {
  if (case_abandoned()) return;
  try {
    // Header and message in one write, so that no other thread's output lands between them.
    Formatter first;
    put_header(first, where);
    first.put(message);
    first.put("\n");
    if (first.fits()) {
      print_err(first.text());
    } else {
      print_err(header_text(where));
      print_err(message);
      print_err("\n");
    }
    if (backtrace_wanted()) {
      std::string trace = platform::capture_backtrace();
      print_err("stack backtrace:\n");
      print_err(trace.empty() ? std::string_view("  (no frames available)\n") : std::string_view(trace));
    } else if (g_first_panic.exchange(false)) {
      print_err(kBacktraceHint);
    }
  } catch (...) {
    // Out of memory while reporting: the failure itself still unwinds and is counted.
  }
}

void fail(std::string message, std::source_location where) {
  write_panic_report(message, PanicLocation{where.file_name(), where.line(), where.column()});
  throw Panic(std::move(message), where);
}

AbandonScope::AbandonScope(const std::atomic<bool>* abandoned) : previous_(t_abandoned) { t_abandoned = abandoned; }

AbandonScope::~AbandonScope() { t_abandoned = previous_; }

PanicLocation fallback_location() {
  if (t_fallback) return *t_fallback;
  return PanicLocation{"<unknown>", 0, 0};
}

FallbackLocationScope::FallbackLocationScope(const PanicLocation& where)
    : previous_(t_fallback.value_or(PanicLocation{})), had_previous_(t_fallback.has_value()) {
  t_fallback = where;
}

FallbackLocationScope::~FallbackLocationScope() {
  if (had_previous_) {
    t_fallback = previous_;
  } else {
    t_fallback.reset();
  }
}

}  // namespace harness
