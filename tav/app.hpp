#pragma once
// The `tav` command line as a function of its inputs, so that it runs the same in tests as in main.

#include <chrono>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tav/result.hpp"

namespace tav {

// Everything the command reads from outside its arguments.
struct Context {
  std::istream& input;                        // standard input, read only when the body comes from it
  std::optional<std::string> spt_home;        // value of SPT_HOME, absent when unset
  std::chrono::system_clock::time_point now;  // the moment the alarm is created
  std::function<Result<std::string>()> new_id;  // draws a fresh alarm id
};

// What the command leaves behind besides the alarm file.
struct RunOutcome {
  int exit_code = 0;        // 0 scheduled or help, 1 the alarm could not be stored, 2 invalid request
  std::string out;          // for standard output
  std::string err;          // for standard error
};

// Runs `tav` with the arguments after the program name. Never throws for bad input: every
// rejection becomes a diagnostic line in `err` and a non-zero exit code.
RunOutcome run(const std::vector<std::string>& args, Context& context);

// The help text, ending with a line feed.
std::string usage_text();

}  // namespace tav
