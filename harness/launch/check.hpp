#pragma once
// Checks of what a launched program wrote, whose failures explain themselves: exact equality (with a
// line diff), absence of a text, and a regular expression (harness/text/regex.hpp), on standard
// output or standard error. A failure names the command and how it ended ("exit code 2", "killed by
// signal 9 (SIGKILL)"), then shows the texts quoted (trailing spaces and line ends visible) and cut
// when long:
//
//   standard output is not the expected text
//     command: sort -n
//     status: exit code 0
//     expected: "9\n10\n"
//     actual:   "10\n9\n"
//     diff (- expected, + actual):
//       - "9\n"
//         "10\n"
//       + "9\n"
//     stderr: ""
//
// The checks of harness/launch/launch.hpp word their failures the same way.

#include <source_location>
#include <string>
#include <string_view>

#include "harness/launch/launch.hpp"
#include "harness/text/regex.hpp"

namespace harness {

// The whole of the output is `expected`, byte for byte.
void expect_stdout_eq(const LaunchOutput& output, std::string_view expected,
                      std::source_location where = std::source_location::current());
void expect_stderr_eq(const LaunchOutput& output, std::string_view expected,
                      std::source_location where = std::source_location::current());

// `text` occurs nowhere in the output; the failure shows where it does.
void expect_stdout_not_contains(const LaunchOutput& output, std::string_view text,
                                std::source_location where = std::source_location::current());
void expect_stderr_not_contains(const LaunchOutput& output, std::string_view text,
                                std::source_location where = std::source_location::current());

// `pattern` matches somewhere in the output (a bad pattern fails naming its position).
void expect_stdout_matches(const LaunchOutput& output, std::string_view pattern,
                           std::source_location where = std::source_location::current());
void expect_stderr_matches(const LaunchOutput& output, std::string_view pattern,
                           std::source_location where = std::source_location::current());
// `pattern` matches nowhere in the output; the failure shows the first match.
void expect_stdout_not_matches(const LaunchOutput& output, std::string_view pattern,
                               std::source_location where = std::source_location::current());
void expect_stderr_not_matches(const LaunchOutput& output, std::string_view pattern,
                               std::source_location where = std::source_location::current());

}  // namespace harness
