#include "harness/run/outcome_rules.hpp"

#include <charconv>

namespace harness {
namespace {

void append_unicode_escape(std::string& out, unsigned code) {
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, code, 16).ptr;
  out += "\\u{";
  out.append(digits, end);
  out += '}';
}

TestOutcome failed_with(std::string message) {
  TestOutcome outcome;
  outcome.kind = TestOutcome::failed_with_message;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      append_unicode_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls, are two bytes in UTF-8: C2 80 to C2 9F.
      append_unicode_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

TestOutcome decide_outcome(const TestDescriptor& desc, const BodyEnd& end) {
  if (end.skipped) return TestOutcome{TestOutcome::ignored, {}, {}};
  const ShouldPanic& expect = desc.should_panic;
  if (expect.mode == ShouldPanic::no) {
    return TestOutcome{end.panicked ? TestOutcome::failed : TestOutcome::ok, {}, {}};
  }
  if (!end.panicked) {
    std::string message = "test did not panic as expected";
    if (!desc.source_path.empty()) {
      message += " at " + desc.source_path + ':' + std::to_string(desc.start_line) + ':' +
                 std::to_string(desc.start_col);
    }
    return failed_with(std::move(message));
  }
  if (expect.mode == ShouldPanic::yes) return TestOutcome{};
  if (!end.payload_text) {
    return failed_with("expected panic with string value,\n found non-string value: `" + end.payload_type +
                       "`\n     expected substring: " + quoted(expect.expected));
  }
  if (end.payload_text->find(expect.expected) != std::string::npos) return TestOutcome{};
  return failed_with("panic did not contain expected string\n      panic message: " + quoted(*end.payload_text) +
                     "\n expected substring: " + quoted(expect.expected));
}

void apply_time_check(TestOutcome& outcome, const TestDescriptor& desc,
                      const std::optional<TimeLimits>& limits, const std::optional<Duration>& exec_time) {
  if (outcome.kind != TestOutcome::ok || !limits || !limits->fail_on_critical || !exec_time) return;
  if (is_critical(*limits, desc.test_kind, *exec_time)) outcome = TestOutcome{TestOutcome::time_limit_exceeded, {}, {}};
}

void apply_join(TestOutcome& outcome, bool thread_panicked) {
  if (thread_panicked && outcome.kind == TestOutcome::ok) outcome = failed_with("panicked after reporting success");
}

}  // namespace harness
