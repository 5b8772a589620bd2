#pragma once
// How the Microsoft C runtime (the universal CRT) splits a command line into argv, written as a pure
// function so that quoting can be checked against it on any platform.

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The arguments `line` gives a program built with the universal CRT:
//   - the program name (argv[0]) runs to the first space or tab outside double quotes; quotes only
//     switch quoting on and off, and backslashes are plain characters;
//   - the other arguments are separated by spaces and tabs outside quotes; 2n backslashes before a
//     quote give n backslashes and the quote switches quoting, 2n + 1 give n backslashes and a literal
//     quote; backslashes before anything else are literal; inside quotes, two quotes in a row give one
//     literal quote and quoting goes on.
inline std::vector<std::string> crt_split(std::string_view line) {
  std::vector<std::string> argv;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };

  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !blank(line[i])); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  argv.push_back(program);

  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return argv;
    std::string arg;
    quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg.append(backslashes, '\\');
      if (i == line.size() || (!quoted && blank(line[i]))) break;
      arg += line[i++];
    }
    argv.push_back(std::move(arg));
  }
}

}  // namespace fuzz
