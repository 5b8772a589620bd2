/*
 * Pins down which cases are selected, how a run is prepared from them, the order given seeds
 * produce, the seed taken from a clock, and how a runner's filter is split. Two small registries
 * feed most tests: a plain suite of three, and a mixed one with ignored, panicking and benchmark
 * cases. Most checks go through one helper that selects and then prepares with the same options
 * and the registry's full size, as the filtered-out count requires. The tests share only constant
 * data, so they can run in any order.
 */
#include "harness/run/selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "harness/core/panic.hpp"

namespace {

using harness::IgnoredMode;
using harness::PreparedRun;
using harness::RunOptions;
using harness::SelectedCase;
using harness::ShouldPanic;
using harness::TestDescriptor;
using harness::TestResult;

// The tests here only store the address of this body and the next; neither is called.
TestResult pass() { return std::nullopt; }
TestResult bench_body(harness::Bencher&) { return std::nullopt; }

TestDescriptor test_case(std::string name) {
  TestDescriptor d;
  d.name = std::move(name);
  d.test_fn = &pass;
  return d;
}

// Differs from a plain case only in the function stored, which is what makes the descriptor count
// as a benchmark.
TestDescriptor bench_case(std::string name) {
  TestDescriptor d = test_case(std::move(name));
  d.test_fn = &bench_body;
  return d;
}

// Selection as the entry does it: select once, then prepare the run of what was selected.
PreparedRun select_and_prepare(const std::vector<TestDescriptor>& registry, const RunOptions& options) {
  return harness::prepare_run(harness::select_tests(registry, options), registry.size(), options);
}

// The names overlap on purpose: "body" is in all three, "accepted" in the first and last, "stdin"
// in the last alone. The constants below repeat them in the same order and must be kept equal.
const std::vector<TestDescriptor> kSuite = {test_case("message_file_body_accepted"),
                                            test_case("positional_mangled_body_rejected"),
                                            test_case("stdin_body_accepted")};
const std::string kMsg = "message_file_body_accepted";
const std::string kPos = "positional_mangled_body_rejected";
const std::string kStdin = "stdin_body_accepted";

// A registry with what the suite lacks: ignored cases, panic expectations and benchmarks.
std::vector<TestDescriptor> mixed_registry() {
  // Two cases are ignored, two expect a panic and two are benchmarks, with bench_y both ignored
  // and a benchmark. The order matters: expected lists and ids follow it, and one test reads beta
  // by its index, 1.
  std::vector<TestDescriptor> r;
  r.push_back(test_case("alpha"));
  r.push_back(test_case("beta"));
  r.back().ignore = true;
  r.back().ignore_message = "slow";
  r.push_back(bench_case("bench_x"));
  r.push_back(test_case("gamma"));
  r.back().should_panic = {ShouldPanic::yes, ""};
  r.push_back(test_case("delta"));
  r.back().should_panic = {ShouldPanic::yes_with_message, "boom"};
  r.push_back(bench_case("bench_y"));
  r.back().ignore = true;
  return r;
}

// Default options changed by `set`.
template <class F>
RunOptions opts(F set) {
  // Building the options in one expression lets each table row state just the fields it changes.
  RunOptions o;
  set(o);
  return o;
}

// Selected names in order; a trailing "!" marks an entry whose `ignore` flag is still set.
std::vector<std::string> labels(const std::vector<TestDescriptor>& selected) {
  std::vector<std::string> out;
  for (const auto& d : selected) out.push_back(d.name + (d.ignore ? "!" : ""));
  return out;
}

std::vector<std::string> names(const std::vector<SelectedCase>& cases) {
  std::vector<std::string> out;
  for (const auto& c : cases) out.push_back(c.desc.name);
  return out;
}

// The registry is held by pointer, so it must outlive the row; the options are held by value.
struct SelectionRow {
  const char* label;
  const std::vector<TestDescriptor>* registry;
  RunOptions options;
  std::vector<std::string> selected;
  std::size_t filtered_out;
};

// In each row the selected names and the filtered-out count add up to the registry size, 3 or 6.
// In the last row "bench" matches bench_x and bench_y, of which only bench_y is ignored, so one
// case stays and five are filtered out.
TEST(Selection, FiltersSkipsShouldPanicAndIgnoredModes) {
  const std::vector<TestDescriptor> mixed = mixed_registry();
  const std::vector<SelectionRow> rows = {
      {"no filters", &kSuite, {}, {kMsg, kPos, kStdin}, 0},
      {"substring in all", &kSuite, opts([&](RunOptions& o) { o.filters = {"body"}; }), {kMsg, kPos, kStdin}, 0},
      {"substring in two", &kSuite, opts([&](RunOptions& o) { o.filters = {"accepted"}; }), {kMsg, kStdin}, 1},
      {"filter order has no effect", &kSuite, opts([&](RunOptions& o) { o.filters = {"stdin", "message"}; }), {kMsg, kStdin}, 1},
      {"case-sensitive", &kSuite, opts([&](RunOptions& o) { o.filters = {"Stdin"}; }), {}, 3},
      {"exact needs the whole name", &kSuite, opts([&](RunOptions& o) { o.filters = {"stdin_body"}; o.exact = true; }), {}, 3},
      {"exact whole name", &kSuite, opts([&](RunOptions& o) { o.filters = {kStdin}; o.exact = true; }), {kStdin}, 2},
      {"empty filter matches all", &kSuite, opts([&](RunOptions& o) { o.filters = {""}; }), {kMsg, kPos, kStdin}, 0},
      {"empty filter exact matches none", &kSuite, opts([&](RunOptions& o) { o.filters = {""}; o.exact = true; }), {}, 3},
      {"skip beats filter", &kSuite, opts([&](RunOptions& o) { o.filters = {"stdin"}; o.skip_filters = {"stdin"}; }), {}, 3},
      {"skip substring", &kSuite, opts([&](RunOptions& o) { o.skip_filters = {"rejected"}; }), {kMsg, kStdin}, 1},
      {"skip exact needs the whole name", &kSuite, opts([&](RunOptions& o) { o.exact = true; o.skip_filters = {"rejected"}; }),
       {kMsg, kPos, kStdin}, 0},
      {"skip exact whole name", &kSuite, opts([&](RunOptions& o) { o.exact = true; o.skip_filters = {kPos}; }), {kMsg, kStdin}, 1},
      {"ignored only, none ignored", &kSuite, opts([&](RunOptions& o) { o.ignored_mode = IgnoredMode::only; }), {}, 3},
      {"include ignored", &kSuite, opts([&](RunOptions& o) { o.ignored_mode = IgnoredMode::include; }), {kMsg, kPos, kStdin}, 0},
      {"ignored stay flagged", &mixed, {}, {"alpha", "beta!", "bench_x", "gamma", "delta", "bench_y!"}, 0},
      {"include clears flags", &mixed, opts([&](RunOptions& o) { o.ignored_mode = IgnoredMode::include; }),
       {"alpha", "beta", "bench_x", "gamma", "delta", "bench_y"}, 0},
      {"only the ignored, flags cleared", &mixed, opts([&](RunOptions& o) { o.ignored_mode = IgnoredMode::only; }), {"beta", "bench_y"}, 4},
      {"should-panic excluded", &mixed, opts([&](RunOptions& o) { o.exclude_should_panic = true; }),
       {"alpha", "beta!", "bench_x", "bench_y!"}, 2},
      {"filter then ignored only", &mixed, opts([&](RunOptions& o) { o.filters = {"bench"}; o.ignored_mode = IgnoredMode::only; }),
       {"bench_y"}, 5},
  };
  for (const SelectionRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(labels(harness::select_tests(*row.registry, row.options)), row.selected);
    // Selects a second time through the helper, so the row's count is checked against the same
    // options as its names.
    const PreparedRun run = select_and_prepare(*row.registry, row.options);
    EXPECT_EQ(run.filtered_out, row.filtered_out);
    EXPECT_EQ(run.tests.size() + run.benchmarks.size(), row.selected.size());
    // No row sets a seed or asks for a shuffle, so a seed here would mean one was made up unasked.
    EXPECT_FALSE(run.seed.has_value());
  }
}

TEST(Selection, KeepsIgnoreMessageAndLeavesRegistryUntouched) {
  const std::vector<TestDescriptor> mixed = mixed_registry();
  // beta is ignored and no filter is set, so all three modes select it; the message must survive
  // even where the flag is cleared.
  for (IgnoredMode mode : {IgnoredMode::skip, IgnoredMode::include, IgnoredMode::only}) {
    const auto selected = harness::select_tests(mixed, opts([&](RunOptions& o) { o.ignored_mode = mode; }));
    const auto beta = std::find_if(selected.begin(), selected.end(), [](auto& d) { return d.name == "beta"; });
    // Stops the test here if beta is absent, since the next line would otherwise dereference the
    // end iterator.
    ASSERT_NE(beta, selected.end());
    EXPECT_EQ(beta->ignore_message, std::optional<std::string>("slow"));
  }
  // Entry 1 is beta. Two of the modes cleared the flag on their copies, and the registered entry
  // must still have it.
  EXPECT_TRUE(mixed[1].ignore);
}

TEST(PrepareRun, ConvertsBenchmarksToTestsUnlessBenchmarking) {
  const std::vector<TestDescriptor> mixed = mixed_registry();

  // Default options do not ask for benchmarks, so bench_x and bench_y land among the tests, in
  // their registry places.
  const PreparedRun as_tests = select_and_prepare(mixed, {});
  EXPECT_EQ(names(as_tests.tests), (std::vector<std::string>{"alpha", "beta", "bench_x", "gamma", "delta", "bench_y"}));
  EXPECT_TRUE(as_tests.benchmarks.empty());
  // Nothing is shuffled or split off, so each id equals its position in the list.
  for (std::size_t i = 0; i < as_tests.tests.size(); ++i) {
    const SelectedCase& c = as_tests.tests[i];
    EXPECT_EQ(c.case_id, i);
    EXPECT_EQ(c.alignment, 0u);
    EXPECT_FALSE(c.desc.name_padded);
    // In this registry the name prefix tells the kind: just the two benchmarks start with "bench".
    EXPECT_EQ(c.bench_as_test, c.desc.name.starts_with("bench")) << c.desc.name;
  }

  // Skipping gamma leaves five cases. Ids are given after selection, so gamma leaves no gap: alpha
  // 0, beta 1, bench_x 2, delta 3, bench_y 4.
  const PreparedRun benching = select_and_prepare(mixed, opts([&](RunOptions& o) { o.skip_filters = {"gamma"}; o.run_benchmarks = true; }));
  EXPECT_EQ(names(benching.tests), (std::vector<std::string>{"alpha", "beta", "delta"}));
  EXPECT_EQ(names(benching.benchmarks), (std::vector<std::string>{"bench_x", "bench_y"}));
  // Ids follow registry order across both lists.
  EXPECT_EQ(benching.tests[0].case_id, 0u);
  EXPECT_EQ(benching.tests[1].case_id, 1u);
  EXPECT_EQ(benching.benchmarks[0].case_id, 2u);
  EXPECT_EQ(benching.tests[2].case_id, 3u);
  EXPECT_EQ(benching.benchmarks[1].case_id, 4u);
  for (const auto& c : benching.tests) {
    EXPECT_EQ(c.alignment, 0u);
    EXPECT_FALSE(c.desc.name_padded);
  }
  for (const auto& c : benching.benchmarks) {
    EXPECT_EQ(c.alignment, 1u);
    EXPECT_TRUE(c.desc.name_padded);
    EXPECT_FALSE(c.bench_as_test);
  }
  // The ignored mode is left at its default, which keeps flags, so a benchmark can reach the run
  // still marked ignored.
  EXPECT_TRUE(benching.benchmarks[1].desc.ignore);
  // Six registered, less three tests and two benchmarks, leaves gamma.
  EXPECT_EQ(benching.filtered_out, 1u);
}

// The orders are fixed values. A change to the digest's bytes, to how the state is chained or to
// how an index is drawn can break them, and with them the promise that a seed repeats a run.
TEST(Shuffle, ReferenceSeedsOverTheSuite) {
  struct Row {
    std::uint64_t seed;
    std::vector<std::string> order;
  };
  // Seed 0 must act as a given seed and not as none. Seed 12345 happens to give the registry
  // order, so that row alone could not show that a shuffle took place.
  const Row rows[] = {
      {0, {kMsg, kStdin, kPos}},
      {1, {kStdin, kMsg, kPos}},
      {42, {kStdin, kPos, kMsg}},
      {12345, {kMsg, kPos, kStdin}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seed);
    // A seed shuffles whether or not shuffling was asked for.
    for (bool shuffle : {false, true}) {
      const PreparedRun run = select_and_prepare(kSuite, opts([&](RunOptions& o) { o.shuffle = shuffle; o.shuffle_seed = row.seed; }));
      EXPECT_EQ(run.seed, std::optional<std::uint64_t>(row.seed));
      EXPECT_EQ(names(run.tests), row.order);
      // Case ids stay with their cases.
      for (const auto& c : run.tests) EXPECT_EQ(kSuite[c.case_id].name, c.desc.name);
    }
  }
}

// With one test the only index drawn is 0, and with none the loop does not run, yet the run must
// still report the seed it was given.
TEST(Shuffle, SingleAndEmptySelectionsKeepTheSeed) {
  const PreparedRun single = select_and_prepare(kSuite, opts([&](RunOptions& o) { o.filters = {"stdin"}; o.shuffle_seed = 42; }));
  EXPECT_EQ(names(single.tests), std::vector<std::string>{kStdin});
  EXPECT_EQ(single.seed, std::optional<std::uint64_t>(42));

  const PreparedRun none = select_and_prepare(kSuite, opts([&](RunOptions& o) { o.filters = {"nothing"}; o.shuffle_seed = 7; }));
  EXPECT_TRUE(none.tests.empty());
  EXPECT_EQ(none.seed, std::optional<std::uint64_t>(7));
}

// Benchmarks and tests alternate in the registry, so a shuffle that reached across the two lists
// or touched the benchmarks would show in the names.
TEST(Shuffle, OnlyTheTestListMoves) {
  std::vector<TestDescriptor> registry;
  for (const char* n : {"b1", "t1", "b2", "t2", "b3", "t3", "b4", "t4", "b5", "t5"}) {
    registry.push_back(n[0] == 'b' ? bench_case(n) : test_case(n));
  }
  // A single seed may leave five tests in place, as one of their 120 orders is the original. So
  // movement is required from at least one of the eight seeds, while the benchmarks must stay put
  // for each.
  bool any_test_moved = false;
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    const PreparedRun run = select_and_prepare(registry, opts([&](RunOptions& o) { o.run_benchmarks = true; o.shuffle_seed = seed; }));
    EXPECT_EQ(names(run.benchmarks), (std::vector<std::string>{"b1", "b2", "b3", "b4", "b5"}));
    any_test_moved |= names(run.tests) != std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"};
  }
  EXPECT_TRUE(any_test_moved);
}

// The seed depends on the time of the call, so the order can't be predicted; only the seed's
// presence and the number of tests are checked.
TEST(Shuffle, ClockSeedWhenNoSeedGiven) {
  const PreparedRun run = select_and_prepare(kSuite, opts([&](RunOptions& o) { o.shuffle = true; }));
  EXPECT_TRUE(run.seed.has_value());
  EXPECT_EQ(run.tests.size(), 3u);
}

TEST(Shuffle, SeedFromClockIsNanosecondsSinceEpoch) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(harness::seed_from_clock(epoch), 0u);
  // 1,700,000,000 s is that many thousand million nanoseconds, and 123,456 µs adds 123,456,000 ns,
  // which gives the literal below.
  EXPECT_EQ(harness::seed_from_clock(epoch + seconds(1'700'000'000) + microseconds(123'456)),
            1'700'000'000'123'456'000u);
  try {
    // One and a half seconds before the epoch takes the negative branch, which must panic instead
    // of returning a wrapped number.
    harness::seed_from_clock(epoch - milliseconds(1500));
    FAIL() << "a clock before 1970 must panic";
  } catch (const harness::Panic& panic) {
    EXPECT_TRUE(panic.message().starts_with("Failed to get system time: ")) << panic.message();
  }
}

// Selection reads neither the seed nor the benchmark switch, so a listing keeps registry order and
// flags even with options that would reorder a run.
TEST(Listing, SelectionIgnoresSeedAndBenchFlagsAndLabelsKinds) {
  const std::vector<TestDescriptor> mixed = mixed_registry();
  const RunOptions options = opts([&](RunOptions& o) { o.list = true; o.run_test_cases = false; o.run_benchmarks = true; o.test_threads = 1; o.shuffle = true; o.shuffle_seed = 42; });
  const auto listed = harness::select_tests(mixed, options);
  EXPECT_EQ(labels(listed), (std::vector<std::string>{"alpha", "beta!", "bench_x", "gamma", "delta", "bench_y!"}));
  std::vector<std::string> kinds;
  // A string is built from a string_view only explicitly, so this constructs in place where
  // push_back would not compile.
  for (const auto& d : listed) kinds.emplace_back(harness::kind_word(d));
  EXPECT_EQ(kinds, (std::vector<std::string>{"test", "test", "benchmark", "test", "test", "benchmark"}));

  // The same seed puts the stdin case first when the whole suite is run; here the registry order
  // must hold.
  const auto suite = harness::select_tests(kSuite, opts([&](RunOptions& o) { o.filters = {"accepted"}; o.shuffle_seed = 42; }));
  EXPECT_EQ(labels(suite), (std::vector<std::string>{kMsg, kStdin}));
}

}  // namespace

// In ":a::" the first colon stands alone and closes an empty part, which is dropped, while the
// last two are neighbours and stay, giving "a::". A lone ":" or an empty filter yields no parts at
// all.
TEST(RunnerFilter, SplitsAtSingleColonsKeepingPathSeparators) {
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"a:b", {"a", "b"}},
      {"module::case:other", {"module::case", "other"}},
      {"a::b::c", {"a::b::c"}},
      {":a::", {"a::"}},
      {"a::", {"a::"}},
      {"::", {"::"}},
      {"a:", {"a"}},
      {":", {}},
      {"", {}},
  };
  for (const auto& [filter, parts] : cases) {
    EXPECT_EQ(harness::split_runner_filter(filter), parts) << filter;
  }
}
