// The markers of harness/harness.hpp: what each registers, where the position comes from, the order.
#define HARNESS_NO_SHORT_MARKERS
#include "harness/harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "harness/core/show.hpp"

// Registered after the samples in link order but before them by name: the registry sorts.
HARNESS_TEST(prefixed_marker_case) {}
// Ends up first in the whole registry, since `prefixed_` sorts before `sample_` and `bench` before
// `case`. RegistryComesOutInAscendingByteOrder relies on that.
HARNESS_BENCH(prefixed_marker_bench, ignore("slow")) { bencher.iter([] {}); }

namespace harness {
namespace {

// Linear search by exact name, null when no case has it. The pointer is used after the loop has
// ended, so registered_cases() must give access to storage that outlives the call, not to a
// temporary copy.
const TestDescriptor* find_case(const std::string& name) {
  for (const TestDescriptor& desc : registered_cases()) {
    if (desc.name == name) return &desc;
  }
  return nullptr;
}

TEST(Markers, RecordTheAttributesOfEachForm) {
  struct Row {
    const char* name;
    bool ignore;
    // Kept apart from an empty text: `ignore()` without a reason must leave nullopt, while
    // `ignore("needs a network")` stores the reason.
    std::optional<std::string> ignore_message;
    ShouldPanic::Mode should_panic;
    std::string expected;
    TestKind kind;
    bool bench;
  };
  const Row rows[] = {
      {"sample_plain", false, std::nullopt, ShouldPanic::no, "", TestKind::unit, false},
      {"sample_integration", false, std::nullopt, ShouldPanic::no, "", TestKind::integration, false},
      {"sample_should_panic", false, std::nullopt, ShouldPanic::yes, "", TestKind::unit, false},
      {"sample_should_panic_with", false, std::nullopt, ShouldPanic::yes_with_message, "boom", TestKind::doc, false},
      {"sample_ignored", true, std::nullopt, ShouldPanic::no, "", TestKind::unit, false},
      {"sample_ignored_why", true, "needs a network", ShouldPanic::yes, "", TestKind::unit, false},
      {"sample_bench", false, std::nullopt, ShouldPanic::no, "", TestKind::unit, true},
      {"prefixed_marker_bench", true, "slow", ShouldPanic::no, "", TestKind::unit, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TestDescriptor* desc = find_case(row.name);
    // Ends the test here, because the checks below dereference the pointer.
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->ignore, row.ignore);
    EXPECT_EQ(desc->ignore_message, row.ignore_message);
    EXPECT_EQ(desc->should_panic.mode, row.should_panic);
    EXPECT_EQ(desc->should_panic.expected, row.expected);
    EXPECT_EQ(desc->test_kind, row.kind);
    EXPECT_EQ(desc->is_benchmark(), row.bench);
    // A marker for a single case or benchmark stores one of the static alternatives. The rows of a
    // table hold a DynTestFn instead, as ATableRegistersOneCasePerRowAtTheTablesPosition checks.
    EXPECT_TRUE(std::holds_alternative<StaticTestFn>(desc->test_fn) ||
                std::holds_alternative<StaticBenchFn>(desc->test_fn));
    EXPECT_FALSE(desc->compile_fail);
    EXPECT_FALSE(desc->build_only);
  }
}

// Calls the bodies straight from the descriptors, with no runner between. A body that passes
// returns nullopt and a failing one throws Panic. `should_panic` is mere data at this level, so
// the expected panic still reaches the caller.
TEST(Markers, BodiesRunThroughTheRegisteredFunctions) {
  EXPECT_EQ(std::get<StaticTestFn>(find_case("sample_plain")->test_fn)(), std::nullopt);
  EXPECT_THROW(std::get<StaticTestFn>(find_case("sample_should_panic_with")->test_fn)(), Panic);
  Bencher once(Bencher::Mode::single);
  EXPECT_EQ(std::get<StaticBenchFn>(find_case("sample_bench")->test_fn)(once), std::nullopt);
}

// Each position names the case's own file and the line and columns of its name there.
TEST(Markers, PositionsPointAtTheNamesInTheirFiles) {
  for (const char* name : {"sample_plain", "sample_should_panic_with", "sample_bench", "prefixed_marker_case",
                           "prefixed_marker_bench"}) {
    SCOPED_TRACE(name);
    const TestDescriptor* desc = find_case(name);
    ASSERT_NE(desc, nullptr);
    // With a start position of 0, rfind can match at the front only, which makes this a prefix
    // test. The answer picks both the expected path and the source to open.
    const bool sample = desc->name.rfind("sample_", 0) == 0;
    EXPECT_EQ(desc->source_path, sample ? "harness\\tests\\markers_sample" : "harness\\tests\\markers_test");
    // The two macros come from outside this file. They must name the same text that was compiled,
    // or the recorded lines and columns will not fit what is read here.
    std::ifstream in(sample ? MARKERS_SAMPLE_SOURCE : MARKERS_TEST_SOURCE);
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Lines count from 1. Both bounds are asserted before the vector is indexed, since a
    // start_line of 0 would wrap around in `start_line - 1`.
    ASSERT_GE(desc->start_line, 1u);
    ASSERT_LE(desc->start_line, lines.size());
    EXPECT_EQ(desc->end_line, desc->start_line);
    // The end column is one past the name: `sample_plain` after `TEST(` starts at column 6 and,
    // with its 12 characters, ends at 18.
    EXPECT_EQ(desc->end_col, desc->start_col + desc->name.size());
    const std::string& line = lines[desc->start_line - 1];
    // The last check reads the character before the name, at index start_col - 2. For column 6
    // that is index 4, the parenthesis of `TEST(`; a column below 2 would give an index before the
    // line.
    ASSERT_GE(desc->start_col, 2u);
    EXPECT_EQ(line.substr(desc->start_col - 1, desc->name.size()), desc->name);
    EXPECT_EQ(line[desc->start_col - 2], '(');
  }
}

TEST(Markers, RegistryComesOutInAscendingByteOrder) {
  const auto cases = registered_cases();
  // Seven samples and the two prefixed cases at the top of this file make nine. It is a lower
  // bound, so further cases do not break it.
  ASSERT_GE(cases.size(), 9u);
  // Strictly less, so two neighbours of one name fail here as well as two in the wrong order.
  for (std::size_t i = 1; i < cases.size(); ++i) EXPECT_LT(cases[i - 1].name, cases[i].name);
  EXPECT_EQ(cases.front().name, "prefixed_marker_bench");
  EXPECT_EQ(duplicate_case_name(cases), "");
}

// The extension is what follows the last dot of the last path component, so `d.test.cc` keeps
// `.test` and the dot in `dir.d/file` stays. A leading dot, as in `.hidden`, starts a name and not
// an extension.
TEST(Registry, SourcePathUsesBackslashesAndDropsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"tests/pellimo.cpp", "tests\\pellimo"},
      {"a/b.c/d.test.cc", "a\\b.c\\d.test"},
      {"dir.d/file", "dir.d\\file"},
      {"src/.hidden", "src\\.hidden"},
      {"/abs/x.cpp", "\\abs\\x"},
      {"plain", "plain"},
  };
  for (const auto& [file, path] : cases) EXPECT_EQ(registry_source_path(file), path) << file;
}

// The file list runs parallel to the cases by index. Where its entry is empty, the report falls
// back to the descriptor's source_path, which is why the second position reads `src\misc:20:6`.
TEST(Registry, ADuplicateNameIsReportedWithEveryPosition) {
  std::vector<TestDescriptor> cases(3);
  const std::string names[] = {"b", "b", "c"};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    cases[k].name = names[k];
    cases[k].source_path = "src\\misc";
    cases[k].start_line = 10 * (k + 1);
    cases[k].start_col = 6;
  }
  const std::string files[] = {"src/misc.cpp", "", "src/c.cpp"};
  EXPECT_EQ(duplicate_case_report(cases, files), "`b` is registered at src/misc.cpp:10:6 and at src\\misc:20:6");
  cases[1].name = "a";
  EXPECT_EQ(duplicate_case_report(cases, files), "");
  // The markers keep the file as the compiler names it.
  const auto all = registered_cases();
  // Sorting the registry must keep this list in step with the cases, as entry k of one is matched
  // with entry k of the other.
  const auto all_files = registered_case_files();
  ASSERT_EQ(all.size(), all_files.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    EXPECT_EQ(registry_source_path(all_files[k]), all[k].source_path) << all[k].name;
  }
}

TEST(Registry, ARowOfATableIsNamedBesideItsSharedPosition) {
  std::vector<TestDescriptor> cases(3);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    cases[k].name = k < 2 ? "t::same" : "t::other";
    cases[k].start_line = 7;
    cases[k].start_col = 12;
    // Rows 0, 2 and 4 differ from the indices 0, 1 and 2, so a report that printed the index
    // instead of the row would fail.
    cases[k].table_row = 2 * k;
  }
  const std::string files[] = {"a.cpp", "a.cpp", "a.cpp"};
  EXPECT_EQ(duplicate_case_report(cases, files), "`t::same` is registered at a.cpp:7:12 (row 0) and at a.cpp:7:12 (row 2)");
}

// Covers control characters in ASCII, DEL and U+009B, which is two bytes in UTF-8. The euro sign
// holds the byte 0x82 without being a control character, so the bytes must be judged as decoded
// characters. The name with a NUL needs its explicit length, or it would end at the NUL.
TEST(Registry, ANameWithAControlCharacterIsReportedWithItsRow) {
  const std::pair<std::string, bool> names[] = {
      {"t::plain", false},     {"t::two\nlines", true}, {"t::cr\r", true},        {"t::tab\t", true},
      {std::string("t::\0", 4), true}, {"t::del\x7f", true},  {"t::csi\xc2\x9b", true}, {"t::n\xc2\xa0", false},
      {"t::\xc3\xa4\xe2\x82\xac", false}, {"t::: a \\ \"q\"", false},
  };
  for (const auto& [name, unfit] : names) EXPECT_EQ(has_control_character(name), unfit) << quote_for_message(name);
  std::vector<TestDescriptor> cases(2);
  cases[0].name = "t::fine";
  cases[1].name = "t::two\nlines";
  cases[1].source_path = "src\\t";
  cases[1].start_line = 3;
  cases[1].start_col = 12;
  cases[1].table_row = 1;
  // With no file list the position comes from source_path. The name is quoted and escaped, so the
  // report itself stays on one line.
  EXPECT_EQ(unfit_case_name_report(cases, {}), "\"t::two\\nlines\" at src\\t:3:12 (row 1)");
  cases[1].name = "t::two lines";
  EXPECT_EQ(unfit_case_name_report(cases, {}), "");
}

// Thrown from a case that only the explaining entry names by type.
HARNESS_TEST(prefixed_marker_throws, should_panic("std::runtime_error: no such row")) {
  throw std::runtime_error("no such row");
}

TEST(Markers, AnExceptionIsExplainedOnlyWhenTheEntryAsksForIt) {
  const TestDescriptor* desc = find_case("prefixed_marker_throws");
  ASSERT_NE(desc, nullptr);
  const StaticTestFn body = std::get<StaticTestFn>(desc->test_fn);
  EXPECT_THROW(body(), std::runtime_error);
  // The switch outlives this call and changes what the same body throws: first the original
  // exception, now a Panic. It is turned off again below so that later tests in this process see
  // the default.
  set_explained_exceptions(true);
  try {
    body();
    ADD_FAILURE() << "nothing was raised";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message(), "std::runtime_error: no such row");
    // The Panic carries the position of the case, so its file is this one.
    EXPECT_EQ(std::string(panic.where().file_name()), std::source_location::current().file_name());
  } catch (...) {
    ADD_FAILURE() << "not raised as a failure";
  }
  set_explained_exceptions(false);
  // A thrown value that is no std::exception is described by its type, except a string, which is
  // described by its own text.
  EXPECT_EQ(describe_exception(std::make_exception_ptr(42)), "an exception of type int");
  EXPECT_EQ(describe_exception(std::make_exception_ptr(std::string("text"))), "text");
}

struct Row {
  std::string name;
  int value;
};
std::vector<int> g_table_seen;  // what the table's body saw, in order of the calls
const std::vector<Row> kRows = {{"two", 2}, {"one", 1}};

HARNESS_TEST_TABLE(prefixed_table, kRows, kind(integration)) { g_table_seen.push_back(row.value); }

// The rows are listed as "two", "one", against the order of their names, so table_row is shown to
// be the index in the table and not the place in the sorted registry.
TEST(Markers, ATableRegistersOneCasePerRowAtTheTablesPosition) {
  const TestDescriptor* one = find_case("prefixed_table::one");
  const TestDescriptor* two = find_case("prefixed_table::two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->test_kind, TestKind::integration);
  EXPECT_EQ(one->start_line, two->start_line);
  EXPECT_EQ(one->start_col, 20u);  // the table's name after "HARNESS_TEST_TABLE("
  EXPECT_EQ(one->end_col, one->start_col + std::string("prefixed_table").size());
  EXPECT_EQ(one->table_row, 1u);
  EXPECT_EQ(two->table_row, 0u);
  ASSERT_TRUE(std::holds_alternative<DynTestFn>(one->test_fn));
  // The body appends to this shared vector, so it is emptied before the two calls. Running `two`
  // first must give {2, 1}, which shows that each function carries its own row.
  g_table_seen.clear();
  EXPECT_EQ(std::get<DynTestFn>(two->test_fn)(), std::nullopt);
  EXPECT_EQ(std::get<DynTestFn>(one->test_fn)(), std::nullopt);
  EXPECT_EQ(g_table_seen, (std::vector<int>{2, 1}));
}

// The two cases named "b" stand at indices 0 and 3, so duplicates must be found without being
// neighbours.
TEST(Registry, NamesTheFirstDuplicate) {
  std::vector<TestDescriptor> cases(4);
  cases[0].name = "b";
  cases[1].name = "a";
  cases[2].name = "c";
  cases[3].name = "b";
  EXPECT_EQ(duplicate_case_name(cases), "b");
  cases[3].name = "d";
  EXPECT_EQ(duplicate_case_name(cases), "");
}

}  // namespace
}  // namespace harness
