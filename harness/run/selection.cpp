/*
 * Narrows a registry of test descriptors to the cases a run or listing covers, and turns the
 * chosen ones into a run. Pointers into the registry are picked first, then copied, with the
 * ignore flags cleared on the copies where the mode asks for it. Preparing the run consumes those
 * copies: it numbers them, splits off benchmarks, counts what was left out and, given a seed,
 * shuffles the tests. The numbering comes before the shuffle, so ids stay in registry order.
 */
#include "harness/run/selection.hpp"

#include <algorithm>
#include <string>

#include "harness/core/panic.hpp"

namespace harness {
namespace {

// An empty pattern is found at position 0 of every name, so as a substring it matches all cases;
// with `exact` it matches only an empty name.
bool matches(std::string_view name, std::string_view pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool any_matches(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return matches(name, p, exact); });
}

// Shifting fixes the byte order whatever the host's, so a seed gives the same order on every
// machine: 258 becomes 02 01 and six zero bytes.
void append_le64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string zero_padded(std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

}  // namespace

// The pointers refer into `registry`, whose storage must outlive them.
std::vector<const TestDescriptor*> select_refs(std::span<const TestDescriptor> registry, const RunOptions& options) {
  std::vector<const TestDescriptor*> selected;
  selected.reserve(registry.size());
  for (const TestDescriptor& desc : registry) {
    // An empty list matches nothing, so having no filters needs its own test to mean "take all".
    if (!options.filters.empty() && !any_matches(desc.name, options.filters, options.exact)) continue;
    if (any_matches(desc.name, options.skip_filters, options.exact)) continue;
    if (options.exclude_should_panic && desc.should_panic.mode != ShouldPanic::no) continue;
    // The other two modes both let ignored cases through; they differ in whether the copy keeps
    // its flag.
    if (options.ignored_mode == IgnoredMode::only && !desc.ignore) continue;
    selected.push_back(&desc);
  }
  return selected;
}

std::vector<std::string> split_runner_filter(std::string_view filter) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t at = 0; at < filter.size(); ++at) {
    if (filter[at] != ':') {
      part += filter[at];
      continue;
    }
    // Looking both ways keeps both halves of a pair: in "a::b:c" the first colon sees the next,
    // the second sees the previous, and the last stands alone and splits.
    const bool doubled = (at + 1 < filter.size() && filter[at + 1] == ':') || (at > 0 && filter[at - 1] == ':');
    if (doubled) {
      part += ':';
      continue;
    }
    if (!part.empty()) parts.push_back(std::move(part));
    // A moved-from string has an unspecified value, so it is emptied before the next part is
    // built.
    part.clear();
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::vector<std::string> filters_matching_nothing(std::span<const TestDescriptor> registry,
                                                  const std::vector<std::string>& filters, bool exact) {
  std::vector<std::string> unmatched;
  for (const std::string& filter : filters) {
    const bool matched = std::any_of(registry.begin(), registry.end(),
                                     [&](const TestDescriptor& desc) { return matches(desc.name, filter, exact); });
    if (!matched) unmatched.push_back(filter);
  }
  return unmatched;
}

bool selection_clears_ignore(const RunOptions& options) { return options.ignored_mode != IgnoredMode::skip; }

std::vector<TestDescriptor> copy_selected(std::span<const TestDescriptor* const> selected, const RunOptions& options) {
  std::vector<TestDescriptor> copies;
  // Reserved whole, so that growing never holds two copies at once.
  copies.reserve(selected.size());
  for (const TestDescriptor* desc : selected) {
    copies.push_back(*desc);
    if (selection_clears_ignore(options)) copies.back().ignore = false;
  }
  return copies;
}

std::vector<TestDescriptor> select_tests(std::span<const TestDescriptor> registry, const RunOptions& options) {
  return copy_selected(select_refs(registry, options), options);
}

std::uint64_t seed_from_clock(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < system_clock::duration::zero()) {
    // Negated first, so quotient and remainder are not negative: 1500 ms before the epoch reads as
    // 1.500000000.
    const auto before = duration_cast<nanoseconds>(-since_epoch);
    const auto secs = static_cast<std::uint64_t>(before.count() / 1'000'000'000);
    const auto nanos = static_cast<std::uint64_t>(before.count() % 1'000'000'000);
    fail("Failed to get system time: the system clock reads " + std::to_string(secs) + "." +
         zero_padded(nanos, 9) + " s before 1970-01-01 00:00:00 UTC");
  }
  // Whole seconds and the sub-second part separately, so that a clock whose tick count exceeds the
  // nanosecond range still wraps around 2^64 instead of overflowing a signed count.
  const auto secs = floor<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - secs);
  return static_cast<std::uint64_t>(secs.count()) * 1'000'000'000u + static_cast<std::uint64_t>(nanos.count());
}

// `registry_size` must be the size before selection; a smaller number than `selected` holds would
// wrap the unsigned filtered-out count.
PreparedRun prepare_run(std::vector<TestDescriptor> selected, std::size_t registry_size, const RunOptions& options) {
  PreparedRun run;
  run.tests.reserve(selected.size());
  std::size_t next_id = 0;
  for (TestDescriptor& desc : selected) {
    SelectedCase entry;
    entry.case_id = next_id++;
    // Asked before the move below, which leaves `desc` without dependable contents.
    const bool benchmark = desc.is_benchmark();
    entry.desc = std::move(desc);
    if (benchmark && options.run_benchmarks) {
      entry.alignment = 1;
      entry.desc.name_padded = true;
      run.benchmarks.push_back(std::move(entry));
    } else {
      entry.bench_as_test = benchmark;
      run.tests.push_back(std::move(entry));
    }
  }
  run.filtered_out = registry_size - run.tests.size() - run.benchmarks.size();

  // Tests whether a seed is present, not its value, so 0 is a valid seed; a given seed also wins
  // over the clock.
  if (options.shuffle_seed) {
    run.seed = options.shuffle_seed;
  } else if (options.shuffle) {
    run.seed = seed_from_clock(std::chrono::system_clock::now());
  }
  if (run.seed) shuffle_tests(*run.seed, run.tests);
  return run;
}

// The digest covers the count and the names in their incoming order, so it must be taken before
// the first swap. Adding or renaming a test can therefore change the order a seed gives.
void shuffle_tests(std::uint64_t seed, std::vector<SelectedCase>& tests) {
  const std::size_t n = tests.size();
  std::string digest_input;
  append_le64(digest_input, n);
  for (const SelectedCase& entry : tests) {
    append_le64(digest_input, 2);
    digest_input += entry.desc.name;
    // This byte does not occur in UTF-8 text, so it marks where a name ends.
    digest_input.push_back(static_cast<char>(0xff));
    append_le64(digest_input, entry.alignment);
  }
  const std::uint64_t digest = siphash13_zero_key(digest_input);

  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    std::string block;
    append_le64(block, state);
    append_le64(block, digest);
    state = siphash13_zero_key(block);
    // Picks from the entries not yet placed: with three tests, j is in 0..2, then 1..2, then 2. `n
    // - i` is at least 1, so the modulo is defined.
    const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
    // The last step pairs an entry with itself; it still advances the state above.
    if (j != i) std::swap(tests[i], tests[j]);
  }
}

std::string_view kind_word(const TestDescriptor& desc) { return desc.is_benchmark() ? "benchmark" : "test"; }

}  // namespace harness
