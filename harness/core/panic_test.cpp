/*
 * Exercises panic reports, the reading of caught exceptions and the fallback position. Report
 * tests mostly run on a fresh, named thread whose output goes to a capture buffer, then compare
 * the bytes with a text built from that thread's id and the position. The backtrace hint is state
 * of the whole process, so tests strip it or accept its absence and don't depend on their order.
 * The exact comparisons need TEST_BACKTRACE unset or "0", because a backtrace is not stripped.
 */
#include "harness/core/panic.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "harness/core/capture.hpp"
#include "harness/core/payload.hpp"
#include "harness/core/skip.hpp"
#include "platform/thread.hpp"

namespace harness {
namespace {

// Has to match the hint in panic.cpp byte for byte, final newline included, or without_hint leaves
// it in place.
constexpr std::string_view kHint = "note: run with `TEST_BACKTRACE=1` environment variable to display a backtrace\n";

// Runs `body` on a fresh thread named `name` with a capture installed; what it captured.
template <class F>
std::string captured_on_thread(const std::string& name, F body, std::uint64_t* tid = nullptr) {
  auto buffer = std::make_shared<CaptureBuffer>();
  // The lambda borrows the caller's locals by reference. That holds because join() ends the thread
  // before this statement finishes, which also makes the bytes and *tid complete when they are
  // read.
  std::thread([&] {
    // The name is set before the body runs because the report header reads it from the current
    // thread.
    set_current_thread_name(name);
    if (tid != nullptr) *tid = platform::current_thread_id();
    install_capture(buffer);
    // The body must catch whatever it throws: an exception leaving a std::thread function ends the
    // process.
    body();
    remove_capture();
  }).join();
  return buffer->bytes;
}

std::string without_hint(std::string report) {
  // The size test comes first, since the subtraction would wrap round for a report shorter than
  // the hint.
  if (report.size() >= kHint.size() && report.compare(report.size() - kHint.size(), kHint.size(), kHint) == 0) {
    report.resize(report.size() - kHint.size());
  }
  return report;
}

TEST(PanicReport, GoesIntoTheCaptureBeforeUnwinding) {
  std::uint64_t tid = 0;
  // One location is passed to fail() and used for the expected text, so the test doesn't depend on
  // where the call stands.
  const auto here = std::source_location::current();
  bool caught = false;
  const std::string out = captured_on_thread(
      "some_case",
      [&] {
        print_out("earlier\n");
        try {
          fail("the check failed", here);
        } catch (const Panic& panic) {
          caught = panic.message() == "the check failed" && panic.where().line() == here.line();
        }
      },
      &tid);
  EXPECT_TRUE(caught);
  // The blank line after "earlier" comes from the newline that opens the report header.
  EXPECT_EQ(without_hint(out), "earlier\n\nthread 'some_case' (" + std::to_string(tid) + ") panicked at " +
                                   here.file_name() + ":" + std::to_string(here.line()) + ":" +
                                   std::to_string(here.column()) + ":\nthe check failed\n");
}

TEST(PanicReport, OnlyTheFirstReportOfTheProcessCarriesTheHint) {
  auto report = [](const char* name) {
    return captured_on_thread(name, [] { write_panic_report("message", PanicLocation{"f.cpp", 1, 2}); });
  };
  // Three threads are used to show that the flag behind the hint belongs to the process and not to
  // a thread.
  const std::string first = report("first");
  const std::string second = report("second");
  const std::string third = report("third");
  // An earlier test of this process may already have used up the hint.
  EXPECT_EQ(second.find(kHint), std::string::npos);
  EXPECT_EQ(third.find(kHint), std::string::npos);
  const auto at = first.find(kHint);
  EXPECT_TRUE(at == std::string::npos || at + kHint.size() == first.size()) << first;
}

TEST(PanicReport, ALongMessageKeepsTheSameForm) {
  // 3000 characters overflow the 512-byte buffer, so the report goes out as separate header,
  // message and newline writes. The captured bytes must still read like the single write.
  const std::string message(3000, 'x');
  std::uint64_t tid = 0;
  const std::string out = captured_on_thread(
      "long", [&] { write_panic_report(message, PanicLocation{"dir/file.cpp", 40, 7}); }, &tid);
  EXPECT_EQ(without_hint(out),
            "\nthread 'long' (" + std::to_string(tid) + ") panicked at dir/file.cpp:40:7:\n" + message + "\n");
}

TEST(PanicReport, WithoutACaptureGoesToStandardError) {
  testing::internal::CaptureStderr();
  write_panic_report("to the console", PanicLocation{"a.cpp", 3, 9});
  const std::string err = testing::internal::GetCapturedStderr();
  // The search starts at the closing parenthesis because this thread's name and id are not known
  // here, and the hint may follow the message.
  EXPECT_NE(err.find(") panicked at a.cpp:3:9:\nto the console\n"), std::string::npos) << err;
}

struct Opaque {};

TEST(Payload, TextAndNonTextPayloads) {
  // Taking the argument by value turns the literal "static" into a const char*, so that is the
  // type thrown.
  auto inspect = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return inspect_exception(std::current_exception());
    }
  };
  EXPECT_EQ(inspect(std::string("owned")).text, "owned");
  EXPECT_EQ(inspect("static").text, "static");
  EXPECT_EQ(inspect(std::runtime_error("what it says")).text, "what it says");

  const CaughtPayload number = inspect(42);
  EXPECT_FALSE(number.text);
  EXPECT_EQ(number.type_name, "int");
  EXPECT_EQ(report_message(number), kNonTextPayload);
  EXPECT_EQ(inspect(Opaque{}).type_name, "harness::(anonymous namespace)::Opaque");
  EXPECT_FALSE(inspect(Opaque{}).is_panic);

  // fail() writes its report before throwing, and no capture buffer is installed on this thread.
  // Standard error is therefore held back and its text dropped.
  testing::internal::CaptureStderr();
  const auto here = std::source_location::current();
  CaughtPayload panic;
  try {
    fail("raised", here);
  } catch (...) {
    panic = inspect_exception(std::current_exception());
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(panic.is_panic);
  EXPECT_EQ(panic.text, "raised");
  EXPECT_EQ(panic.panic_where.line, here.line());
}

// A skip that reaches a place where it cannot end a case is reported by name, reason and position,
// not as an unknown payload at an unknown place.
TEST(Payload, ASkipWhereItCannotActNamesItselfItsReasonAndItsCall) {
  const auto here = std::source_location::current();
  const CaughtPayload skipped = [&] {
    try {
      // The newline in the reason has to come out escaped, which keeps the resulting text on one
      // line.
      skip("needs\nGNU sort", here);
    } catch (...) {
      return inspect_exception(std::current_exception());
    }
  }();
  // ASSERT leaves the test here if there is no text, before the dereference below.
  ASSERT_TRUE(skipped.text);
  EXPECT_EQ(*skipped.text,
            "harness::skip(\"needs\\nGNU sort\") was called where it cannot end a case (outside the case's own "
            "thread, or while a failure unwinds)");
  EXPECT_FALSE(skipped.is_panic);
  EXPECT_EQ(report_location(skipped).file, std::string_view(here.file_name()));
  EXPECT_EQ(report_location(skipped).line, here.line());
  EXPECT_EQ(report_location(skipped).column, here.column());
}

// Each scope saves the previous position and puts it back on destruction, so scopes must end in
// reverse order. When the outermost ends there was none to restore, and "<unknown>" returns.
TEST(FallbackLocation, NestsAndRestores) {
  EXPECT_EQ(fallback_location().file, "<unknown>");
  {
    FallbackLocationScope outer(PanicLocation{"outer", 1, 1});
    {
      FallbackLocationScope inner(PanicLocation{"inner", 2, 2});
      EXPECT_EQ(fallback_location().file, "inner");
    }
    EXPECT_EQ(fallback_location().file, "outer");
  }
  EXPECT_EQ(fallback_location().file, "<unknown>");
}

}  // namespace
}  // namespace harness
