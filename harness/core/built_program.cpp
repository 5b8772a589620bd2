/*
 * Resolves a program's name to a path by trying the environment variable, then a file near the
 * running executable, and otherwise composes the failure text. The search itself gets the
 * environment, the executable's path and the file check as arguments, so tests can run it on
 * made-up values. The public wrapper passes in the platform's own and turns a missing path into a
 * failure at the caller's position.
 */
#include "harness/core/built_program.hpp"

#include <algorithm>

#include "harness/core/panic.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/self.hpp"

namespace harness {
namespace {

#ifdef _WIN32
constexpr std::string_view kExecutableSuffix = ".exe";
#else
constexpr std::string_view kExecutableSuffix = "";
#endif

// The forward slash counts on every platform, so a path that mixes both separators still splits
// correctly.
bool is_path_separator(char c) { return c == '/' || c == platform::kPathSeparator; }

// The directory part of `path`, or nothing when it has none.
std::optional<std::string> directory_of(std::string_view path) {
  // Stops just past the last separator: for "/b/suite" end is 3, dir_end below becomes 2, and the
  // result is "/b".
  std::size_t end = path.size();
  while (end > 0 && !is_path_separator(path[end - 1])) --end;
  if (end == 0) return std::nullopt;
  // Skips a whole run of separators, so "/b//suite" also gives "/b".
  std::size_t dir_end = end - 1;
  while (dir_end > 0 && is_path_separator(path[dir_end - 1])) --dir_end;
  // The root itself keeps its separator.
  if (dir_end == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, dir_end));
}

// Returns the whole text when it has no separator. The result is a view into `dir` and must not
// outlive it.
std::string_view final_component(std::string_view dir) {
  std::size_t start = dir.size();
  while (start > 0 && !is_path_separator(dir[start - 1])) --start;
  return dir.substr(start);
}

std::string lookup_failure(std::string_view name, const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string variable = std::string(kBuiltProgramPrefix) + std::string(name);
  std::vector<std::string> others;
  for (const auto& entry : env) {
    const std::string& var = entry.first;
    // A variable that is no longer than the prefix names no program.
    if (var.size() <= kBuiltProgramPrefix.size()) continue;
    if (!platform::env_names_equal(std::string_view(var).substr(0, kBuiltProgramPrefix.size()), kBuiltProgramPrefix)) {
      continue;
    }
    // Cut by length, not by matched text, so the name keeps the spelling it has in the
    // environment.
    others.push_back(var.substr(kBuiltProgramPrefix.size()));
  }
  // Sorted so that the message does not depend on the order of the environment.
  std::sort(others.begin(), others.end());
  std::string message = variable + " is unset, and no " + std::string(name) +
                        " executable was found beside the test program\nhelp: ";
  if (others.empty()) {
    return message + "this lookup works only when the program runs as an integration test from the build, "
                     "which sets " + variable;
  }
  message += "the build announces only these programs: ";
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (i > 0) message += ", ";
    message += '"' + others[i] + '"';
  }
  return message;
}

}  // namespace

ProgramLookup locate_built_program(std::string_view name, const std::vector<std::pair<std::string, std::string>>& env,
                                   const std::function<std::optional<std::string>()>& own_path,
                                   const std::function<bool(const std::string&)>& exists) {
  const std::string variable = std::string(kBuiltProgramPrefix) + std::string(name);
  for (const auto& entry : env) {
    // The first match wins and its value is returned without asking `exists`, so a wrong path in
    // the variable is not replaced by the file beside the test program.
    if (platform::env_names_equal(entry.first, variable)) return ProgramLookup{entry.second, {}};
  }
  if (const std::optional<std::string> exe_path = own_path()) {
    if (auto dir = directory_of(*exe_path)) {
      // Test programs built into a "deps" directory find the program one level up.
      if (final_component(*dir) == "deps") {
        // "/b/deps" becomes "/b"; a bare "deps" has no directory part and stays as it is.
        if (auto up = directory_of(*dir)) dir = std::move(up);
      }
      std::string candidate = platform::join_path(*dir, std::string(name) + std::string(kExecutableSuffix));
      if (exists(candidate)) return ProgramLookup{std::move(candidate), {}};
    }
  }
  return ProgramLookup{std::nullopt, lookup_failure(name, env)};
}

std::string built_program(std::string_view name, std::source_location where) {
  const auto own_path = []() -> std::optional<std::string> {
    auto exe = platform::current_exe();
    return exe ? std::optional<std::string>(std::move(exe.value())) : std::nullopt;
  };
  ProgramLookup lookup = locate_built_program(name, platform::environment(), own_path, platform::exists);
  // fail does not return, so the dereference below is reached only when there is a path.
  if (!lookup.path) fail(std::move(lookup.failure), where);
  return std::move(*lookup.path);
}

}  // namespace harness
