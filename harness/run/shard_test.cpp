/*
 * Exercises the reading of shard variables and the split of cases, without touching the process
 * environment. The reading tests pass a map through env_of and compare the parsed request or the
 * exact error text. The split test runs each shard of many small selections and counts how often
 * every case turns up.
 */
#include "harness/run/shard.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace harness {
namespace {

EnvLookup env_of(std::map<std::string, std::string> values) {
  // The lambda owns the map, so the lookup stays valid after env_of returns; a name missing from
  // the map reads as an unset variable.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ShardRequest, ReadOnlyWhenTheVariablesAreSet) {
  EXPECT_FALSE(read_shard_request(env_of({})).request);
  EXPECT_EQ(read_shard_request(env_of({})).error, "");
  const ShardRead read =
      read_shard_request(env_of({{"TEST_TOTAL_SHARDS", "4"}, {"TEST_SHARD_INDEX", "3"}, {"TEST_SHARD_STATUS_FILE", "/s"}}));
  ASSERT_TRUE(read.request);
  EXPECT_EQ(read.request->total, 4u);
  EXPECT_EQ(read.request->index, 3u);
  EXPECT_EQ(read.request->status_file, "/s");
  EXPECT_FALSE(read_shard_request(env_of({{"TEST_TOTAL_SHARDS", "1"}, {"TEST_SHARD_INDEX", "0"}})).request->status_file);
}

TEST(ShardRequest, MalformedValuesAreErrors) {
  // An empty string counts as set: the last entry reaches the number parser instead of the message
  // about setting both variables.
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"TEST_SHARD_INDEX", "0"}}, "TEST_TOTAL_SHARDS must be set together with TEST_SHARD_INDEX"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}}, "TEST_TOTAL_SHARDS must be at least 1"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
       "TEST_SHARD_INDEX must be an unsigned number, got \"-1\" (error: invalid digit found in string)"},
      {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS must be an unsigned number, got \"\" (error: cannot parse integer from empty string)"},
  };
  for (const auto& [values, message] : cases) {
    const ShardRead read = read_shard_request(env_of(values));
    EXPECT_FALSE(read.request);
    EXPECT_EQ(read.error, message);
  }
}

TEST(CasesOfShard, EachCaseInExactlyOneShardInSelectionOrder) {
  // Selections smaller than the total are included: with n = 2 and total = 4, shards 2 and 3 keep
  // nothing.
  for (std::size_t n = 0; n < 8; ++n) {
    std::vector<TestDescriptor> selected(n);
    for (std::size_t i = 0; i < n; ++i) selected[i].name = "case" + std::to_string(i);
    for (std::uint64_t total = 1; total <= 4; ++total) {
      std::vector<int> seen(n, 0);
      for (std::uint64_t index = 0; index < total; ++index) {
        // `selected` is copied into the call, so moving cases out of the parameter leaves it whole
        // for the next shard.
        const auto kept = cases_of_shard(selected, ShardRequest{total, index, std::nullopt});
        std::size_t previous = 0;
        for (std::size_t k = 0; k < kept.size(); ++k) {
          // The number after "case" is the position in the selection, so "case5" gives 5.
          const std::size_t i = std::stoul(kept[k].name.substr(4));
          ++seen[i];
          EXPECT_EQ(i % total, index);
          // The first kept case has no predecessor, and in shard 0 its position equals the
          // starting value of `previous`.
          if (k > 0) {
            EXPECT_GT(i, previous);
          }
          previous = i;
        }
      }
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << "n=" << n << " total=" << total << " case " << i;
    }
  }
}

}  // namespace
}  // namespace harness
