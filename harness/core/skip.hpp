#pragma once
// A skip decided while a case runs: the case ends as ignored, with the reason the reports show.
//
//   TEST(sorts_by_version) {
//     if (!has_gnu_sort()) harness::skip("needs GNU sort for -V");
//     ...
//   }
//
// skip raises a CaseSkipped, which is not a std::exception, so that a body's own
// `catch (const std::exception&)` lets it through; a `catch (...)` in the body would stop it.

#include <source_location>
#include <string>

namespace harness {

// How many CaseSkipped objects the calling thread holds: a skip in flight is one of them. An exception
// unwinding a case is a failure only when it is not a skip, which an object that goes during the unwinding
// (a sandbox home kept for failures) tells by comparing std::uncaught_exceptions() with this count.
int live_skips() noexcept;

// What skip raises; the case runner turns it into the outcome `ignored`.
class CaseSkipped {
 public:
  CaseSkipped(std::string reason, std::source_location where) : reason_(std::move(reason)), where_(where) {
    count(1);
  }
  CaseSkipped(const CaseSkipped& other) : reason_(other.reason_), where_(other.where_) { count(1); }
  CaseSkipped& operator=(const CaseSkipped&) = default;
  ~CaseSkipped() { count(-1); }

  const std::string& reason() const { return reason_; }
  const std::source_location& where() const { return where_; }

 private:
  static void count(int change) noexcept;
  std::string reason_;
  std::source_location where_;
};

// Ends the running case as ignored with `reason`. Called where it cannot end a case (on a thread the
// case started, in a thread-end action, or while a failure unwinds), it is a failure (or, unwinding,
// ends the process) whose report names the skip, its reason and the position of the call.
[[noreturn]] inline void skip(std::string reason, std::source_location where = std::source_location::current()) {
  throw CaseSkipped(std::move(reason), where);
}

}  // namespace harness
