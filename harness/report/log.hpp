#pragma once
// Lines of the log file (--logfile) for runs and listings.

#include <optional>
#include <string>
#include <string_view>

#include "harness/core/descriptor.hpp"
#include "harness/core/duration.hpp"
#include "harness/core/outcome.hpp"

namespace harness {

// "<word> <name>[ <time annotation>]\n" for one test result.
std::string log_line_for_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                const std::optional<Duration>& exec_time);

// "<kind> <name>\n" for one listed entry.
std::string log_line_for_listing(std::string_view kind_word, const TestDescriptor& desc);

}  // namespace harness
