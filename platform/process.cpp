// process: what the command runners of every platform share (the environment merge, the pipe workers)
// and command-line quoting by the Microsoft C runtime's rules, used by the Windows runner.
#include <string>
#include <system_error>
#include <thread>

#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/process_os.hpp"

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

// Joins whatever workers were started, on every path out of exchange_with_child.
struct Workers {
  std::thread writer;
  std::thread out_reader;
  std::thread err_reader;
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    for (std::thread* t : {&writer, &out_reader, &err_reader}) {
      if (t->joinable()) t->join();
    }
  }
};

// std::thread reports errno values (the generic category) on every platform; on Windows they are not
// the system's own error codes, so the kind comes from the condition rather than from Error::from_os.
Error worker_start_error(const std::system_error& e, const std::string& program) {
  ErrorKind kind = ErrorKind::other;
  if (e.code() == std::errc::resource_unavailable_try_again) {
    kind = ErrorKind::would_block;
  } else if (e.code() == std::errc::not_enough_memory) {
    kind = ErrorKind::out_of_memory;
  }
  return Error::custom(kind, e.code().message(), "start a pipe worker for \"" + program + "\"");
}

}  // namespace

namespace process_os {

std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, entry.find('=', entry.empty() ? 0 : 1));
}

std::vector<std::string> merge_environment(std::vector<std::string> entries, const Overrides& overrides) {
  for (const auto& [name, value] : overrides) {
    std::string assignment = name + "=" + value;
    bool placed = false;
    for (std::size_t i = 0; i < entries.size();) {
      if (!env_names_equal(entry_name(entries[i]), name)) {
        ++i;
      } else if (!placed) {
        entries[i] = assignment;
        placed = true;
        ++i;
      } else {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (!placed) entries.push_back(std::move(assignment));
  }
  return entries;
}

Result<ProcessOutput> exchange_with_child(ChildPipes& pipes, const std::optional<std::string>& input,
                                          const std::function<Status(ProcessOutput&)>& wait,
                                          const std::string& program) {
  ProcessOutput output;
  Status worker_error;
  Workers workers;
  try {
    if (input) workers.writer = std::thread([&pipes, &input] { pipes.write_input(*input); });
    workers.out_reader = std::thread([&pipes, &output] { pipes.read_output(output.stdout_bytes); });
    workers.err_reader = std::thread([&pipes, &output] { pipes.read_error(output.stderr_bytes); });
  } catch (const std::system_error& e) {
    // Without all workers the child may block on a full pipe; closing our ends makes its writes fail
    // and its reads end, so it can still run to its end and be waited for.
    worker_error = worker_start_error(e, program);
    if (!workers.writer.joinable()) pipes.close_input();
    if (!workers.out_reader.joinable()) pipes.close_output();
    if (!workers.err_reader.joinable()) pipes.close_error();
  }

  if (workers.writer.joinable()) workers.writer.join();
  // A child given no input sees an empty, closed input.
  pipes.close_input();

  Status wait_error = wait(output);
  if (workers.out_reader.joinable()) workers.out_reader.join();
  if (workers.err_reader.joinable()) workers.err_reader.join();
  if (worker_error) return *worker_error;
  if (wait_error) return *wait_error;
  return output;
}

}  // namespace process_os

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
