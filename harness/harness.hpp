#pragma once
// What a test file includes: the markers that register cases, failures, and the benchmark driver.
//
//   #include "harness/harness.hpp"
//
//   TEST(parses_an_empty_line) { ... }                          // a test: a function without arguments
//   TEST(rejects_a_bad_date, should_panic("bad date")) { ... }  // passes only if it fails so
//   TEST(talks_to_the_network, ignore("needs a network")) { ... }
//   TEST(runs_the_cli, kind(integration)) { ... }
//   BENCH(parse_speed) { bencher.iter([] { ... }); }             // a benchmark, given `bencher`
//   TEST_TABLE(sort_orders, kOrders) { ... row.flag ... }        // one case per row: sort_orders::<row.name>
//   harness::skip("needs GNU sort");                             // inside a case: ends it as ignored
//   CHECK(lines.size() == 3);                                    // inside a case: a check that shows both sides
//
// A marker stands where the function's return type would: it declares the function, registers it, and
// the braces that follow are its body. A case passes by returning and fails by raising a failure
// (harness::fail, or a failed check). Each case records its own position: the marker's line, the
// column of the name (counted from the marker, so write the name right after the parenthesis), and
// the file, as registry_source_path gives it for the name the compiler uses (build with
// -fmacro-prefix-map=<source root>/= to make it relative). A program links `harness_main`
// (harness::main in the installed package) for a ready-made main, or calls
// harness::test_main_registered() from its own; the cases come out in ascending order of their names.
//
// The short markers TEST, TEST_TABLE, BENCH and CHECK are not defined when HARNESS_NO_SHORT_MARKERS
// is: HARNESS_TEST, HARNESS_TEST_TABLE, HARNESS_BENCH and HARNESS_CHECK are the same markers under
// names that cannot clash with another framework's.
//
// A table registers one case per row, named "<table>::<row.name>"; the body sees its row as `row`:
//
//   struct Order { std::string_view name; std::string_view flag; std::string_view expected; };
//   const Order kOrders[] = {{"numeric", "-n", "9\n10\n"}, {"reverse", "-r", "10\n9\n"}};
//   TEST_TABLE(sort_orders, kOrders, kind(integration)) { ... row.flag ... }
//
// The rows (any range whose elements have a `name` convertible to std::string_view) are copied when
// the program starts, so define them before the table in the same file. Their cases are closures,
// which harness::main runs; the static entry refuses them.

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/core/bench.hpp"
#include "harness/core/descriptor.hpp"
#include "harness/core/expression.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/payload.hpp"
#include "harness/core/registry.hpp"
#include "harness/core/skip.hpp"
#include "harness/run/registered_main.hpp"

namespace harness {

// The attributes a marker takes after the case's name, in any order; a later one of a sort wins.
// They are found without qualification inside a marker.
namespace markers {

struct ShouldPanicMarker {
  ShouldPanic value;
};
struct IgnoreMarker {
  std::optional<std::string> reason;
};
struct KindMarker {
  TestKind value;
};

// The case passes only if it fails.
inline ShouldPanicMarker should_panic() { return {ShouldPanic{ShouldPanic::yes, {}}}; }
// The case passes only if it fails with a message that contains `expected`.
inline ShouldPanicMarker should_panic(std::string expected) {
  return {ShouldPanic{ShouldPanic::yes_with_message, std::move(expected)}};
}
// Normal runs skip the case; --ignored or --include-ignored run it.
inline IgnoreMarker ignore() { return {std::nullopt}; }
// As ignore(), with a reason the reports show.
inline IgnoreMarker ignore(std::string reason) { return {std::move(reason)}; }
// The kind of the case (unit when not given): it picks the time thresholds and the JUnit class name.
inline constexpr KindMarker kind(TestKind value) { return {value}; }

inline constexpr TestKind unit = TestKind::unit;
inline constexpr TestKind integration = TestKind::integration;
inline constexpr TestKind doc = TestKind::doc;

}  // namespace markers

namespace detail {

inline void apply_marker(TestDescriptor& desc, markers::ShouldPanicMarker m) { desc.should_panic = std::move(m.value); }
inline void apply_marker(TestDescriptor& desc, markers::IgnoreMarker m) {
  desc.ignore = true;
  desc.ignore_message = std::move(m.reason);
}
inline void apply_marker(TestDescriptor& desc, markers::KindMarker m) { desc.test_kind = m.value; }

inline void apply_markers(TestDescriptor&) {}
template <class First, class... Rest>
void apply_markers(TestDescriptor& desc, First first, Rest... rest) {
  apply_marker(desc, std::move(first));
  apply_markers(desc, std::move(rest)...);
}

// Registers one case at start-up; the registry makes its descriptor when it is first read.
// `name_offset` is how far the name stands from the marker's first character: the marker's length
// plus its parenthesis. `configure` applies the marker's attributes.
struct Registration {
  explicit Registration(const char* name, StaticTestFn test, std::source_location where, std::size_t name_offset,
                        void (*configure)(TestDescriptor&))
      : marked{name, test, nullptr, where, name_offset, configure} {
    register_marked_case(marked);
  }
  explicit Registration(const char* name, StaticBenchFn bench, std::source_location where, std::size_t name_offset,
                        void (*configure)(TestDescriptor&))
      : marked{name, nullptr, bench, where, name_offset, configure} {
    register_marked_case(marked);
  }
  MarkedCase marked;
};

template <void (*Body)(Bencher&)>
TestResult bench_body(Bencher& bencher) {
  Body(bencher);
  return std::nullopt;
}

// Runs a marked case's body. Where the entry asks for it (explained_exceptions), an exception that is
// neither a failure of the harness's own nor a skip is raised again as one that names its type and
// message at the case's position (the marker at `where`, the name `name_offset` further on).
template <class Body>
TestResult run_explained(std::source_location where, std::size_t name_offset, const Body& body) {
  if (!explained_exceptions()) return body();
  try {
    return body();
  } catch (const Panic&) {
    throw;
  } catch (const CaseSkipped&) {
    throw;
  } catch (...) {
    raise_explained_exception(std::current_exception(), where, name_offset);
  }
}

template <auto Fn, class... Args>
TestResult run_marked(std::source_location where, std::size_t name_offset, Args&... args) {
  return run_explained(where, name_offset, [&] { return Fn(args...); });
}

template <class Rows>
using RowOf = std::remove_cvref_t<decltype(*std::begin(std::declval<const Rows&>()))>;

// Registers one case per row of a table at start-up, named "<table>::<row's name>". The rows are
// copied, so the table's own storage may go; each case runs `body` on its copy of the row.
struct TableRegistration {
  template <class Rows, class Row>
  TableRegistration(const char* table, const Rows& rows, void (*body)(const Row&), std::source_location where,
                    std::size_t name_offset, void (*configure)(TestDescriptor&)) {
    auto kept = std::make_shared<const std::vector<Row>>(std::begin(rows), std::end(rows));
    for (std::size_t index = 0; index < kept->size(); ++index) {
      TestDescriptor desc;
      desc.name = std::string(table) + "::" + std::string(std::string_view((*kept)[index].name));
      desc.source_path = registry_source_path(where.file_name());
      desc.start_line = desc.end_line = where.line();
      desc.start_col = where.column() + name_offset;
      desc.end_col = desc.start_col + std::string_view(table).size();
      desc.test_kind = TestKind::unit;
      desc.table_row = index;
      desc.test_fn = DynTestFn([kept, index, body, where, name_offset]() -> TestResult {
        return run_explained(where, name_offset, [&]() -> TestResult {
          body((*kept)[index]);
          return std::nullopt;
        });
      });
      configure(desc);
      register_case(std::move(desc), where.file_name());
    }
  }
};

}  // namespace detail
}  // namespace harness

// The markers expand to: the function's declaration, its registration, and the start of its definition.
// The registered body is a lambda without captures (so a plain function) that runs the function through
// run_marked with the marker's position.
#define HARNESS_DETAIL_UNPAREN(...) __VA_ARGS__
#define HARNESS_DETAIL_CASE(marker, name, signature, adapter, params, args, ...)                      \
  static void name signature;                                                                         \
  static const ::harness::detail::Registration harness_registration_##name(                           \
      #name,                                                                                          \
      +[] params -> ::harness::TestResult {                                                           \
        return ::harness::detail::run_marked<adapter<&name>>(::std::source_location::current(),       \
                                                             sizeof(marker "(") - 1                   \
                                                             HARNESS_DETAIL_UNPAREN args);            \
      },                                                                                              \
      ::std::source_location::current(), sizeof(marker "(") - 1,                                      \
      [](::harness::TestDescriptor& desc) {                                                           \
        using namespace ::harness::markers;                                                           \
        ::harness::detail::apply_markers(desc __VA_OPT__(, ) __VA_ARGS__);                            \
      });                                                                                             \
  static void name signature

#define HARNESS_DETAIL_TEST(marker, name, ...) \
  HARNESS_DETAIL_CASE(marker, name, (), ::harness::test_body, (), (), __VA_ARGS__)
#define HARNESS_DETAIL_BENCH(marker, name, ...)                                                        \
  HARNESS_DETAIL_CASE(marker, name, (::harness::Bencher & bencher), ::harness::detail::bench_body,    \
                      (::harness::Bencher & bencher), (, bencher), __VA_ARGS__)

// A table: the body's function takes one row, `row`, of the table's type.
#define HARNESS_DETAIL_TABLE(marker, name, rows, ...)                                                 \
  static void name(const ::harness::detail::RowOf<decltype(rows)>& row);                             \
  static const ::harness::detail::TableRegistration harness_table_##name(                             \
      #name, rows, &name, ::std::source_location::current(), sizeof(marker "(") - 1,                 \
      [](::harness::TestDescriptor& desc) {                                                           \
        using namespace ::harness::markers;                                                           \
        ::harness::detail::apply_markers(desc __VA_OPT__(, ) __VA_ARGS__);                            \
      });                                                                                             \
  static void name(const ::harness::detail::RowOf<decltype(rows)>& row)

#define HARNESS_TEST(name, ...) HARNESS_DETAIL_TEST("HARNESS_TEST", name, __VA_ARGS__)
#define HARNESS_TEST_TABLE(name, rows, ...) HARNESS_DETAIL_TABLE("HARNESS_TEST_TABLE", name, rows, __VA_ARGS__)
#define HARNESS_BENCH(name, ...) HARNESS_DETAIL_BENCH("HARNESS_BENCH", name, __VA_ARGS__)

#ifndef HARNESS_NO_SHORT_MARKERS
#define TEST(name, ...) HARNESS_DETAIL_TEST("TEST", name, __VA_ARGS__)
#define TEST_TABLE(name, rows, ...) HARNESS_DETAIL_TABLE("TEST_TABLE", name, rows, __VA_ARGS__)
#define BENCH(name, ...) HARNESS_DETAIL_BENCH("BENCH", name, __VA_ARGS__)
#endif
