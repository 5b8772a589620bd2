// process: command-line quoting by the Microsoft C runtime's rules, used by the Windows runner.
#include <string>

#include "platform/process.hpp"

namespace platform {
namespace {

bool needs_quotes(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
}

void append_quoted(std::string& line, const std::string& arg) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is doubled, and one more escapes the quote itself.
      line.append(2 * backslashes + 1, '\\');
    } else {
      // Backslashes not followed by a quote are literal.
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  // Backslashes before the closing quote are doubled so that it stays a closing quote.
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::string quote_windows_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i != 0) line += ' ';
    if (needs_quotes(argv[i])) {
      append_quoted(line, argv[i]);
    } else {
      line += argv[i];
    }
  }
  return line;
}

}  // namespace platform
