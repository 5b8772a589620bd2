#pragma once
// Running one shard of the cases, for a test runner that spreads them over several processes (the
// protocol Bazel defines). It applies only when the variables are set, so a run without them is unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/core/descriptor.hpp"
#include "harness/core/env_lookup.hpp"
#include "platform/error.hpp"

namespace harness {

// One shard of a run: TEST_TOTAL_SHARDS, TEST_SHARD_INDEX and TEST_SHARD_STATUS_FILE.
struct ShardRequest {
  std::uint64_t total = 1;
  std::uint64_t index = 0;
  std::optional<std::string> status_file;
};

// What the environment asks for: no request when neither TEST_TOTAL_SHARDS nor TEST_SHARD_INDEX is
// set, else the request, or (in `error`, with no request) why the values do not make one: a value
// that is no unsigned decimal number, one variable without the other, a total of 0, or an index
// that is not below the total.
struct ShardRead {
  std::optional<ShardRequest> request;
  std::string error;
};
ShardRead read_shard_request(const EnvLookup& env);

// Tells the runner that sharding is supported: creates (or empties) the status file when the request
// names one. The OS error otherwise.
platform::Status touch_shard_status_file(const ShardRequest& request);

// The cases of the requested shard: the i-th case of `selected` (counting from 0, in selection
// order) belongs to shard i mod total. So every case runs in exactly one shard, and the split
// depends only on the selection.
std::vector<TestDescriptor> cases_of_shard(std::vector<TestDescriptor> selected, const ShardRequest& request);

}  // namespace harness
