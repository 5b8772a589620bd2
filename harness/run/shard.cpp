/*
 * Turns the runner's shard variables into a checked request, then applies it to a list of cases.
 * read_shard_request rejects a zero total and an index outside the range, and cases_of_shard
 * relies on that when it divides by the total. touch_shard_status_file works from the same request
 * and does nothing when the file name is absent or empty.
 */
#include "harness/run/shard.hpp"

#include <utility>

#include "harness/core/parse_number.hpp"
#include "platform/file.hpp"

namespace harness {
namespace {

constexpr std::string_view kTotal = "TEST_TOTAL_SHARDS";
constexpr std::string_view kIndex = "TEST_SHARD_INDEX";

// The value of a shard variable, or the message of a malformed one.
std::optional<std::uint64_t> read_count(std::string_view name, const std::string& text, std::string& error) {
  const IntRead<std::uint64_t> read = read_u64(text);
  if (!read.value) {
    error = std::string(name) + " must be an unsigned number, got \"" + text + "\" (error: " +
            std::string(int_error_reason(read.error)) + ")";
  }
  return read.value;
}

}  // namespace

ShardRead read_shard_request(const EnvLookup& env) {
  const std::optional<std::string> total_text = env(kTotal);
  const std::optional<std::string> index_text = env(kIndex);
  if (!total_text && !index_text) return {};
  if (!total_text || !index_text) {
    return {std::nullopt, std::string(total_text ? kIndex : kTotal) + " must be set together with " +
                              std::string(total_text ? kTotal : kIndex)};
  }
  ShardRead result;
  // The total is parsed first, so when both values are malformed the message is about the total.
  const auto total = read_count(kTotal, *total_text, result.error);
  if (!total) return result;
  const auto index = read_count(kIndex, *index_text, result.error);
  if (!index) return result;
  // Comes before the range check, which would also reject a zero total but with a message about
  // the index.
  if (*total == 0) return {std::nullopt, std::string(kTotal) + " must be at least 1"};
  if (*index >= *total) {
    return {std::nullopt, std::string(kIndex) + " must be below " + std::string(kTotal) + " (index " +
                              *index_text + ", total " + *total_text + ")"};
  }
  result.request = ShardRequest{*total, *index, env("TEST_SHARD_STATUS_FILE")};
  return result;
}

platform::Status touch_shard_status_file(const ShardRequest& request) {
  if (!request.status_file || request.status_file->empty()) return std::nullopt;
  auto file = platform::File::create(*request.status_file);
  if (!file) return file.error();
  return std::nullopt;
}

std::vector<TestDescriptor> cases_of_shard(std::vector<TestDescriptor> selected, const ShardRequest& request) {
  std::vector<TestDescriptor> kept;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // With total 3 and index 1, positions 1, 4 and 7 are kept. The list is this function's own
    // parameter, so the kept cases can be moved out of it.
    if (i % request.total == request.index) kept.push_back(std::move(selected[i]));
  }
  return kept;
}

}  // namespace harness
