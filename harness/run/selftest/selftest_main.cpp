// harness_selftest: a registry of cases that exercise what the intake suite cannot (ignored cases,
// failure expectations, odd payloads, returned failures, prints on both streams, a failure after a
// passing result, a benchmark, a slow case). The end-to-end tests pick cases by name filter.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/core/bench.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/run/entry.hpp"
#include "harness/run/thread_end.hpp"

namespace {

using harness::ShouldPanic;
using harness::TestDescriptor;
using harness::TestResult;

void fail_first() {
  harness::print_out("before the failure\n");
  harness::fail("first failure message");
}

void fail_second() { harness::fail("second failure message"); }

void fail_non_text() { throw 42; }

TestResult fail_returns_text() { return std::string("the widget was missing"); }

int fail_returns_status() { return 3; }

void fail_std_exception() { throw std::runtime_error("runtime trouble"); }

void pass_quick() {}

void pass_prints_both_streams() {
  harness::print_out("out line 1\n");
  harness::print_err("err line 1\n");
  std::cout << "out line 2" << '\n';
  std::cerr << "err line 2\n";
  harness::print_out("out line 3\n");
}

// Cleanup that runs on the case's thread after its passing result went to the run loop, and fails.
void panic_after_success() {
  harness::at_case_thread_end([] { harness::fail("cleanup failed after the case passed"); });
}

void should_panic_any() { harness::fail("anything at all"); }

void should_panic_message() { harness::fail("a big boom here"); }

void should_panic_message_mismatch() { harness::fail("other words"); }

void should_panic_non_text() { throw 42; }

void should_panic_not_panicking() {}

void slow_case() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }

// An exception cannot leave a noexcept function: the process terminates, and the safeguard shows
// what the case printed before the abort.
void throw_through_noexcept() noexcept { harness::fail("failure inside a noexcept function"); }

void terminate_in_noexcept() {
  harness::print_out("printed before terminate\n");
  throw_through_noexcept();
}

TestResult bench_sum(harness::Bencher& bencher) {
  bencher.iter([] {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 100; ++i) sum += i * i;
    return sum;
  });
  return std::nullopt;
}

// Positions point at the registry line that declares the case.
TestDescriptor make_case(std::string name, harness::TestFn fn,
                         std::source_location where = std::source_location::current()) {
  TestDescriptor desc;
  desc.name = std::move(name);
  desc.source_path = "harness\\run\\selftest\\selftest_main.cpp";
  desc.start_line = where.line();
  desc.start_col = 1;
  desc.end_line = where.line();
  desc.end_col = 2;
  desc.test_kind = harness::TestKind::unit;
  desc.test_fn = fn;
  return desc;
}

TestDescriptor ignored(TestDescriptor desc, std::optional<std::string> message) {
  desc.ignore = true;
  desc.ignore_message = std::move(message);
  return desc;
}

TestDescriptor expecting(TestDescriptor desc, ShouldPanic::Mode mode, std::string expected = {}) {
  desc.should_panic = ShouldPanic{mode, std::move(expected)};
  return desc;
}

std::vector<TestDescriptor> registry() {
  using harness::test_body;
  return {
      make_case("bench_sum", harness::StaticBenchFn{&bench_sum}),
      // Before the quick cases, so that a parallel run reports it after cases that started later.
      make_case("slow_case", test_body<&slow_case>),
      make_case("fail_first", test_body<&fail_first>),
      make_case("fail_non_text", test_body<&fail_non_text>),
      make_case("fail_returns_status", test_body<&fail_returns_status>),
      make_case("fail_returns_text", test_body<&fail_returns_text>),
      make_case("fail_second", test_body<&fail_second>),
      make_case("fail_std_exception", test_body<&fail_std_exception>),
      ignored(make_case("ignored_plain", test_body<&pass_quick>), std::nullopt),
      ignored(make_case("ignored_with_reason", test_body<&pass_quick>), "needs a network"),
      make_case("panic_after_success", test_body<&panic_after_success>),
      make_case("pass_prints_both_streams", test_body<&pass_prints_both_streams>),
      make_case("pass_quick", test_body<&pass_quick>),
      expecting(make_case("should_panic_any", test_body<&should_panic_any>), ShouldPanic::yes),
      expecting(make_case("should_panic_message", test_body<&should_panic_message>), ShouldPanic::yes_with_message,
                "boom"),
      expecting(make_case("should_panic_message_mismatch", test_body<&should_panic_message_mismatch>),
                ShouldPanic::yes_with_message, "expected words"),
      expecting(make_case("should_panic_non_text", test_body<&should_panic_non_text>),
                ShouldPanic::yes_with_message, "boom"),
      expecting(make_case("should_panic_not_panicking", test_body<&should_panic_not_panicking>), ShouldPanic::yes),
      ignored(make_case("terminate_in_noexcept", test_body<&terminate_in_noexcept>),
              "aborts the process on purpose"),
  };
}

}  // namespace

int main() {
  const std::vector<TestDescriptor> cases = registry();
  return harness::test_main_static(cases);
}
