// The class and test names of the JUnit document.

#include <gtest/gtest.h>

#include <string>

#include "harness/report/junit.hpp"
#include "harness/report/test_support.hpp"

namespace harness {
namespace {

// Checks the split of a case name for each kind, including names without a separator and names
// with more than one.
TEST(JunitNames, ByKind) {
  using fixtures::make_case;
  struct Case {
    std::string name;
    TestKind kind;
    std::string class_name;
    std::string test_name;
  };
  // In "a:::b" the first two colons are the separator and the third stays in the test name; a
  // plain search from the end would give "a:" and "b" instead. "a - b - c" has three parts, so the
  // whole name is kept.
  const Case cases[] = {
      {"a::b::c", TestKind::unit, "a::b", "c"},
      {"mod::test", TestKind::unit, "mod", "test"},
      {"top", TestKind::unit, "main", "top"},
      {"a:::b", TestKind::unit, "a", ":b"},
      {" src/lib.md  -  parses input (line 3) ", TestKind::doc, "src/lib.md", "parses input (line 3)"},
      {"no separator", TestKind::doc, "doc", "no separator"},
      {"a - b - c", TestKind::doc, "doc", "a - b - c"},
      {"a::b", TestKind::integration, "integration", "a::b"},
      {"x - y", TestKind::unknown, "unknown", "x - y"},
  };
  for (const Case& c : cases) {
    const auto [class_name, test_name] = junit_names(make_case(c.name, c.kind));
    // The streamed case name tells which row failed.
    EXPECT_EQ(class_name, c.class_name) << c.name;
    EXPECT_EQ(test_name, c.test_name) << c.name;
  }
}

}  // namespace
}  // namespace harness
