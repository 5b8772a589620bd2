#pragma once
// Pieces shared by the console forms and the log file: name prefix, bench summary, times, results
// sections and the summary line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
#include "harness/core/outcome.hpp"
#include "harness/core/tally.hpp"
#include "harness/report/console_writer.hpp"

namespace harness {

// "<count> <noun>" with an "s" added unless the count is exactly 1: "1 test", "0 tests".
std::string count_phrase(std::size_t count, std::string_view noun);

// The case's name as the console shows it: control characters and bytes that are not UTF-8
// escaped (escape_controls), so that no name ends a line or moves the cursor; others unchanged.
std::string shown_name(const TestDescriptor& desc);

// Appends the name as reports print it (shown_name): filled out with spaces to `name_width` bytes
// when the descriptor asks for it (benchmarks).
void append_display_name(std::string& out, const TestDescriptor& desc, std::size_t name_width);

// "test <name> ... ", or "test <name> - <mode> ... " for should-panic, compile-fail and compile-only
// cases that are not ignored.
std::string name_prefix(const TestDescriptor& desc, std::size_t name_width);

// "<median> ns/iter (+/- <spread>)" with the median right-aligned in 14 characters, and
// " = <n> MB/s" when a throughput was measured.
std::string bench_summary(const BenchSamples& bench);

// " <seconds with three decimals>s>", e.g. " <0.052s>".
std::string time_annotation(Duration time);

// "\nrunning <n> test(s)[ (shuffle seed: <seed>)]\n".
std::string run_start_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed);

// "test <name> has been running for over 60 seconds\n".
std::string long_running_line(const TestDescriptor& desc);

// "<name>: <kind>\n"; the listing line of the console forms.
std::string listing_line(const TestDescriptor& desc, std::string_view kind_word);

// One results section: the title, the captured output of each entry that printed something, then the
// title again and every entry's name in byte order. Stops at the first write error.
platform::Status write_results_section(ConsoleWriter& out, std::string_view title,
                                       const std::vector<CaseOutput>& entries);

// "\ntest result: ok. <counts>[; finished in <s>s]\n\n", with "ok" green or "FAILED" red.
platform::Status write_summary(ConsoleWriter& out, const RunTally& tally);

}  // namespace harness
