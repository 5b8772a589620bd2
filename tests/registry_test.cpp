/*
 * Checks the registered cases against fixed expectations and against the suite's own source text.
 * The first test compares the descriptors' fields and order; the second reads the source named by
 * SUITE_PELLIMO_SOURCE and looks up each recorded position in it. Renaming, adding or moving a
 * case therefore shows up here.
 */
#include "tests/pellimo.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace suite {
namespace {

TEST(Registry, HoldsTheThreeIntegrationCasesInNameOrder) {
  const auto cases = registry();
  ASSERT_EQ(cases.size(), 3u);
  const char* names[] = {"message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const harness::TestDescriptor& d = cases[i];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.name, names[i]);
    // Strictly less, so a duplicate name fails as well as a wrong order.
    if (i > 0) {
      EXPECT_LT(cases[i - 1].name, d.name);
    }
    EXPECT_FALSE(d.ignore);
    EXPECT_FALSE(d.ignore_message.has_value());
    EXPECT_EQ(d.source_path, "tests\\pellimo");
    EXPECT_EQ(d.source_path.size(), 13u);
    EXPECT_EQ(d.should_panic.mode, harness::ShouldPanic::no);
    EXPECT_FALSE(d.compile_fail);
    EXPECT_FALSE(d.build_only);
    EXPECT_EQ(d.test_kind, harness::TestKind::integration);
    // Must hold before std::get below, which throws on another alternative.
    ASSERT_TRUE(std::holds_alternative<harness::StaticTestFn>(d.test_fn));
    EXPECT_NE(std::get<harness::StaticTestFn>(d.test_fn), nullptr);
  }
}

TEST(Registry, PositionsPointAtTheCaseFunctionNamesInTheSource) {
  std::ifstream in(SUITE_PELLIMO_SOURCE);
  ASSERT_TRUE(in) << SUITE_PELLIMO_SOURCE;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  for (const harness::TestDescriptor& d : registry()) {
    SCOPED_TRACE(d.name);
    ASSERT_GE(d.start_line, 1u);
    ASSERT_LE(d.start_line, lines.size());
    EXPECT_EQ(d.end_line, d.start_line);
    // Columns count from 1 and the end is exclusive: in `TEST(stdin_body_accepted,` the 19-byte
    // name starts at column 6 and ends at 25.
    EXPECT_EQ(d.end_col, d.start_col + d.name.size());
    const std::string& line = lines[d.start_line - 1];
    ASSERT_GE(d.start_col, 1u);
    ASSERT_LE(d.end_col - 1, line.size());
    EXPECT_EQ(line.substr(d.start_col - 1, d.name.size()), d.name);
    // The marker that defines the case, not a mention: `TEST(name, ...) {` at the start of the line.
    EXPECT_EQ(line.rfind("TEST(" + d.name + ",", 0), 0u) << line;
  }
}

}  // namespace
}  // namespace suite
