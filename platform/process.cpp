// process: what the command runners of every platform share (the launch's prelude, the environment
// merge, the program search) and command-line quoting by the Microsoft C runtime's rules, used by the
// Windows runner.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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

}  // namespace

namespace process_os {

// An empty optional means no limit, which differs from a limit of 0: that one gives `start`
// itself, a deadline already reached.
Result<std::optional<std::chrono::steady_clock::time_point>> deadline_of(const LaunchSpec& spec,
                                                                         std::chrono::steady_clock::time_point start) {
  using Clock = std::chrono::steady_clock;
  if (!spec.time_limit) return std::optional<Clock::time_point>();
  const std::chrono::nanoseconds limit = *spec.time_limit;
  if (limit.count() < 0) {
    return Error::custom(ErrorKind::invalid_input,
                         "the time limit is negative (" + std::to_string(limit.count()) + " ns): give 0 or more",
                         "run \"" + spec.program + "\"");
  }
  // Compared in nanoseconds, the finer of the two, so that neither side is rounded.
  const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - start);
  // Adding such a limit to `start` would overflow the clock's range, so the deadline stops at the
  // last time point it can hold.
  if (limit >= room) return std::optional<Clock::time_point>(Clock::time_point::max());
  return std::optional<Clock::time_point>(start + std::chrono::duration_cast<Clock::duration>(limit));
}

// The spec is checked before anything is built from it, so the steps below can rely on names and
// values without NUL bytes. The clock is read before the environment is merged, so that work
// counts against the time limit.
Result<Prelude> prepare_launch(const LaunchSpec& spec, std::vector<std::string> inherited) {
  if (Status refused = check_launch(spec)) return *refused;
  auto deadline = deadline_of(spec, std::chrono::steady_clock::now());
  if (!deadline) return deadline.error();
  Prelude prelude;
  prelude.deadline = deadline.value();
  prelude.env = child_environment_of(std::move(inherited), spec);
  prelude.argv.reserve(spec.args.size() + 1);
  prelude.argv.push_back(spec.program);
  prelude.argv.insert(prelude.argv.end(), spec.args.begin(), spec.args.end());
  return prelude;
}

// The search for '=' skips the first character, because Windows keeps entries whose name begins
// with one: "=C:=C:\dir" is named "=C:". An entry without a later '=' is all name. The result
// points into `entry` and must not outlive it.
std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, entry.find('=', entry.empty() ? 0 : 1));
}

// Overrides apply in order, so the last of several for one name wins. The first matching entry is
// replaced where it stands and later duplicates go: A=1, B=2, A=3 with A set to 9 becomes A=9,
// B=2.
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
        // `i` stays put, since the next entry has just moved into this place.
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (!placed) entries.push_back(std::move(assignment));
  }
  return entries;
}

Status check_launch(const LaunchSpec& spec) {
  // The name is cut at its first NUL so that the message stays readable even when that NUL is the
  // reason for refusing.
  const std::string context = "launch \"" + std::string(spec.program.substr(0, spec.program.find('\0'))) + "\"";
  const auto refuse = [&context](std::string what) {
    return Error::custom(ErrorKind::invalid_input, std::move(what), context);
  };
  const auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  if (has_nul(spec.program)) return refuse("the program's name holds a NUL byte");
  for (std::size_t k = 0; k < spec.args.size(); ++k) {
    if (has_nul(spec.args[k])) return refuse("argument " + std::to_string(k + 1) + " holds a NUL byte");
  }
  if (spec.working_directory && has_nul(*spec.working_directory)) {
    return refuse("the working directory holds a NUL byte");
  }
  for (const auto& [name, value] : spec.env_overrides) {
    if (name.empty()) return refuse("an environment variable's name is empty");
    if (has_nul(name)) return refuse("an environment variable's name holds a NUL byte");
    // The first '=' after the start ends a name, so "A=B" set to "c" would become "A=B=c" and be
    // read back as A.
    if (name.find('=') != std::string::npos) {
      return refuse("the environment variable name \"" + name + "\" holds '='");
    }
    if (has_nul(value)) return refuse("the value of the environment variable " + name + " holds a NUL byte");
  }
  // These names are only compared with inherited ones and never written into the environment, so
  // an empty one or one holding '=' is let through.
  for (const std::vector<std::string>* names : {&spec.env_keep, &spec.env_unset}) {
    for (const std::string& name : *names) {
      if (has_nul(name)) return refuse("an environment variable's name holds a NUL byte");
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> variable_value(const std::vector<std::string>& entries, std::string_view variable) {
  for (const std::string& entry : entries) {
    const std::string_view name = entry_name(entry);
    if (env_names_equal(name, variable)) {
      // An entry without '=' has no value to step to: for a bare "PATH" the offset 5 is held to
      // its size, 4, giving an empty value where substr would otherwise throw. The view points
      // into `entries`.
      return std::string_view(entry).substr(std::min(entry.size(), name.size() + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> path_value(const std::vector<std::string>& entries) {
  return variable_value(entries, "PATH");
}

// Tells whether the spec touches PATH, not whether its value ends up different: clearing counts
// even when `env_keep` names PATH, and so does an override with the same value.
bool changes_path(const LaunchSpec& spec) {
  if (spec.env_clear) return true;
  for (const auto& [name, value] : spec.env_overrides) {
    if (env_names_equal(name, "PATH")) return true;
  }
  for (const std::string& name : spec.env_unset) {
    if (env_names_equal(name, "PATH")) return true;
  }
  return false;
}

// An empty entry stands for the current directory, so the program is tried by its bare name. With
// ':' and "ls", the path "/bin::/usr/bin/" gives "/bin/ls", "ls", "/usr/bin/ls".
std::vector<std::string> program_candidates(std::string_view program, std::string_view path, char separator) {
  std::vector<std::string> candidates;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(path.find(separator, start), path.size());
    const std::string_view directory = path.substr(start, end - start);
    if (directory.empty()) {
      candidates.emplace_back(program);
    } else {
      std::string candidate(directory);
      if (candidate.back() != '/' && candidate.back() != '\\') candidate += '/';
      candidate += program;
      candidates.push_back(std::move(candidate));
    }
    // Tested after the entry is added, so a trailing separator still yields its empty last entry,
    // and an empty path yields one candidate.
    if (end == path.size()) break;
    start = end + 1;
  }
  return candidates;
}

// A drive prefix makes a name more than bare even without a slash: "C:tool" already says where to
// look.
bool is_bare_windows_name(std::string_view program) {
  if (program.empty() || program.find_first_of("/\\") != std::string_view::npos) return false;
  const bool drive = program.size() >= 2 && program[1] == ':' &&
                     ((program[0] >= 'A' && program[0] <= 'Z') || (program[0] >= 'a' && program[0] <= 'z'));
  return !drive;
}

// Directories come before extensions in the order, so a match in an earlier directory wins
// whatever its extension. For "tool", "C:\a;D:\b\" and ".EXE": C:\a\tool, C:\a\tool.EXE,
// D:\b\tool, D:\b\tool.EXE.
std::vector<std::string> windows_program_candidates(std::string_view program, std::string_view path,
                                                    std::string_view pathext) {
  // The entries of a ';'-separated list, empty ones dropped. Quotes are removed; a ';' between
  // them is part of the entry, so a directory holding one can be named.
  const auto split = [](std::string_view list) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (const char c : list) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ';' && !quoted) {
        // A new part is opened only after a non-empty one, so just the last can be empty, and it
        // is dropped at the end. The calls to front() and back() below depend on that.
        if (!parts.back().empty()) parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    if (parts.back().empty()) parts.pop_back();
    return parts;
  };
  // The names tried in each directory: the one given, then, when it has no extension, the name with
  // each extension the child counts as a program's. A name with a dot anywhere (a trailing one
  // included) is taken as it is, as the system takes it.
  std::vector<std::string> names{std::string(program)};
  if (program.find('.') == std::string_view::npos) {
    for (const std::string& extension : split(pathext)) {
      names.push_back(std::string(program) + (extension.front() == '.' ? "" : ".") + extension);
    }
  }
  std::vector<std::string> candidates;
  for (const std::string& directory : split(path)) {
    const bool separated = directory.back() == '\\' || directory.back() == '/';
    for (const std::string& name : names) {
      candidates.push_back(directory + (separated ? "" : "\\") + name);
    }
  }
  return candidates;
}

// Nothing means that no list is made here: the child's PATH is untouched or the program is not a
// bare name. An empty list is different: the search path had no entries. `system_path` stands in
// only when the child has no PATH at all, not when its PATH is empty.
std::optional<std::vector<std::string>> windows_program_files(const LaunchSpec& spec,
                                                              const std::vector<std::string>& child_env,
                                                              std::string_view system_path) {
  if (!changes_path(spec) || !is_bare_windows_name(spec.program)) return std::nullopt;
  std::vector<std::string> files = windows_program_candidates(
      spec.program, path_value(child_env).value_or(system_path),
      variable_value(child_env, "PATHEXT").value_or(".COM;.EXE;.BAT;.CMD"));
  // The system would take a relative file from our directory; the child's PATH means the child's.
  if (spec.working_directory) {
    for (std::string& file : files) {
      // A rooted path or one with a drive stays as it is; "bin\tool.exe" with the working
      // directory "D:\w" becomes "D:\w\bin\tool.exe".
      const bool relative = file.front() != '/' && file.front() != '\\' && !(file.size() >= 2 && file[1] == ':');
      if (relative) file = *spec.working_directory + "\\" + file;
    }
  }
  return files;
}

// The order decides conflicts: a variable in both `env_keep` and `env_unset` is dropped, and an
// override puts back even a name that was unset.
std::vector<std::string> child_environment_of(std::vector<std::string> inherited, const LaunchSpec& spec) {
  const auto named_in = [](std::string_view name, const std::vector<std::string>& names) {
    for (const std::string& candidate : names) {
      if (env_names_equal(candidate, name)) return true;
    }
    return false;
  };
  std::vector<std::string> kept;
  kept.reserve(inherited.size());
  for (std::string& entry : inherited) {
    const std::string_view name = entry_name(entry);
    if (spec.env_clear && !named_in(name, spec.env_keep)) continue;
    if (named_in(name, spec.env_unset)) continue;
    // `name` points into `entry`, so it must not be used after this move.
    kept.push_back(std::move(entry));
  }
  return merge_environment(std::move(kept), spec.env_overrides);
}

}  // namespace process_os

// Each argument is quoted by itself, the program included, and joined by one space: a b, an empty
// argument and c become "a b" "" c.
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
