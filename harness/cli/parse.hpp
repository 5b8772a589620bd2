#pragma once
// Turns the command line and environment into RunOptions, a help request, or a rejection message.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/core/options.hpp"
#include "harness/core/env_lookup.hpp"

namespace harness {

struct ParseOk {
  RunOptions options;
  std::string warning;  // written to standard error as is by the entry (the logfile deprecation)
};
struct ParseHelp {
  std::string text;  // the whole help text, written to standard output; exit status 0
};
struct ParseError {
  std::string message;  // without the "error: " prefix; exit status 101
};
using ParseResult = std::variant<ParseOk, ParseHelp, ParseError>;

// `args` holds the program name first (may be empty). A malformed environment setting read during
// parsing (TEST_SHUFFLE_SEED, TEST_TIME_*) is a panic of the harness (harness::fail).
ParseResult parse_args(const std::vector<std::string>& args, const EnvLookup& env);

// TEST_THREADS when set (a bad value is a panic of the harness with the exact message), else the
// processors available to the process, else 1. Reads the environment afresh on each call.
std::size_t default_thread_count(const EnvLookup& env);

// TEST_THREADS when set, checked as default_thread_count checks it, else nothing: for a caller that
// needs no count of processors.
std::optional<std::size_t> configured_thread_count(const EnvLookup& env);

}  // namespace harness
