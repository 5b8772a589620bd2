#pragma once
// The test descriptor: one registered case, and the registration helpers a registry uses.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace harness {

class Bencher;

// Success (nothing) or a failure message.
using TestResult = std::optional<std::string>;

using StaticTestFn = TestResult (*)();
using StaticBenchFn = TestResult (*)(Bencher&);
// Bodies that are not plain functions. The static entry refuses them.
using DynTestFn = std::function<TestResult()>;
using DynBenchFn = std::function<TestResult(Bencher&)>;
using TestFn = std::variant<StaticTestFn, StaticBenchFn, DynTestFn, DynBenchFn>;

enum class TestKind { unit, integration, doc, unknown };

// Failure expectation of a case.
struct ShouldPanic {
  enum Mode { no, yes, yes_with_message };
  Mode mode = no;
  std::string expected;  // the text the failure message must contain, for yes_with_message
};

struct TestDescriptor {
  std::string name;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  std::string source_path;  // with '\' as separator
  std::uint64_t start_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_line = 0;
  std::uint64_t end_col = 0;
  ShouldPanic should_panic;
  bool compile_fail = false;
  bool build_only = false;
  TestKind test_kind = TestKind::unknown;
  TestFn test_fn;
  // For a case a table registered: the index of its row in the table, which messages name beside the
  // table's position (every row shares it).
  std::optional<std::size_t> table_row;
  // Set by selection for a benchmark kept as one (alignment code 1): the reports fill the name out on the
  // right to the common width. Registry entries leave it false.
  bool name_padded = false;

  bool is_benchmark() const {
    return std::holds_alternative<StaticBenchFn>(test_fn) || std::holds_alternative<DynBenchFn>(test_fn);
  }
};

// The failure message for a body that returned a non-zero termination value, or nothing for 0.
TestResult termination_result(long long value);

// Adapts a body returning nothing or an integer status into a StaticTestFn:
// `.test_fn = harness::test_body<&my_case>`.
template <auto Body>
TestResult test_body() {
  using R = decltype(Body());
  if constexpr (std::is_void_v<R>) {
    Body();
    return std::nullopt;
  } else if constexpr (std::is_same_v<R, TestResult>) {
    return Body();
  } else {
    return termination_result(static_cast<long long>(Body()));
  }
}

}  // namespace harness
