#include "tests/tav_command.hpp"

#include <algorithm>

#include "harness/core/panic.hpp"
#include "harness/launch/expect.hpp"
#include "harness/text/escape.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/self.hpp"

#ifndef SUITE_TAV_BUILD_PATH
#error "SUITE_TAV_BUILD_PATH must name the built CLI"
#endif

// The triple names the build's target in arch-vendor-os-env form; the runner variable carries it.
#if defined(_MSC_VER)
#define SUITE_TARGET_TRIPLE "x86_64-pc-windows-msvc"
#elif defined(__MINGW32__)
#define SUITE_TARGET_TRIPLE "x86_64-pc-windows-gnu"
#elif defined(__linux__) && defined(__aarch64__)
#define SUITE_TARGET_TRIPLE "aarch64-unknown-linux-gnu"
#elif defined(__linux__) && defined(__x86_64__)
#define SUITE_TARGET_TRIPLE "x86_64-unknown-linux-gnu"
#else
#error "unsupported build target: add its triple here"
#endif

namespace suite {

std::string_view tav_build_path() { return SUITE_TAV_BUILD_PATH; }

std::string render_status(const ExitStatus& status) {
  std::string inner;
  if (status.signal) {
    inner = "signal " + std::to_string(*status.signal);
    const std::string name = platform::signal_name(*status.signal);
    if (!name.empty()) inner += ": " + name;
  } else {
    inner = std::to_string(status.code);
  }
  return "ExitStatus(ExitStatus(" + inner + "))";
}

bool contains(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

std::string settings_path_text(std::string_view build_path) {
  std::string path(build_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  // A POSIX path may hold a double quote or control characters: escaped, the file stays valid JSON.
  return harness::json_escape(path);
}

std::string settings_text(std::string_view build_path) {
  const std::string path = settings_path_text(build_path);
  return R"({"env":{"TAV":")" + path + R"(","LIVE":")" + path + R"( live"},"hooks":{}})";
}

platform::Status seed_home(const std::string& home, std::string_view build_path) {
  // The home itself is never created here: when the program's shutdown removed it under a case that
  // was abandoned by an early stop, the seeding fails instead of leaving a new tree behind.
  const std::string claude = platform::join_path(home, ".claude");
  if (auto status = platform::create_dir_in_place(claude)) return status;
  if (auto status = platform::write_file(platform::join_path(claude, "settings.json"), settings_text(build_path)))
    return status;
  if (auto status = platform::write_file(platform::join_path(claude, "LIVE_AGENT_IDS.json"), kLiveAgentIds))
    return status;
  return platform::create_dir_in_place(platform::join_path(home, "spt"));
}

std::string_view target_triple() { return SUITE_TARGET_TRIPLE; }

std::string runner_variable_name(std::string_view triple) {
  std::string name = "BUILD_TARGET_";
  for (char c : triple) {
    if (c == '-') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name + "_RUNNER";
}

std::optional<std::string> env_value(const EnvList& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (platform::env_names_equal(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> split_runner(std::string_view value) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = value.find(' ', start);
    if (space == std::string_view::npos) {
      words.emplace_back(value.substr(start));
      return words;
    }
    words.emplace_back(value.substr(start, space - start));
    start = space + 1;
  }
}

namespace {

bool is_separator(char c) { return c == '/' || c == platform::kPathSeparator; }

// The CLI's path as the program to start. A bare file name was found in the current directory, but
// the process runner would look it up on PATH (Windows: in this program's own directory first) and
// could start another program of that name, so it gets an explicit "./" in front.
std::string launch_path(const std::string& cli_path) {
  if (cli_path.empty() || std::any_of(cli_path.begin(), cli_path.end(), is_separator)) return cli_path;
  return platform::join_path(".", cli_path);
}

}  // namespace

CliLookup locate_cli(const EnvList& env, const std::function<std::optional<std::string>()>& own_path,
                     const std::function<bool(const std::string&)>& exists) {
  return harness::locate_built_program("tav", env, own_path, exists);
}

LaunchCommand make_tav_launch(const std::string& cli_path, const std::optional<std::string>& runner,
                              const std::string& home) {
  const std::string program = launch_path(cli_path);
  std::optional<LaunchCommand> command;
  if (runner) {
    std::vector<std::string> words = split_runner(*runner);
    command.emplace(std::move(words.front()));
    for (std::size_t i = 1; i < words.size(); ++i) command->arg(std::move(words[i]));
    command->arg(program);
  } else {
    command.emplace(program);
  }
  command->env("HOME", home);
  command->env("USERPROFILE", home);
  command->env("SPT_HOME", platform::join_path(home, "spt"));
  return std::move(*command);
}

LaunchCommand tav_command(const std::string& home, std::source_location where) {
  harness::expect_ok(seed_home(home, tav_build_path()), where);

  const EnvList env = platform::environment();
  // Asking the OS for our own path is not free, and the lookup needs it only without BUILT_BIN_tav.
  const auto own_path = []() -> std::optional<std::string> {
    auto exe = platform::current_exe();
    return exe ? std::optional<std::string>(std::move(exe.value())) : std::nullopt;
  };
  const CliLookup lookup = locate_cli(env, own_path, platform::exists);
  if (!lookup.path) harness::fail(lookup.failure, where);
  if (!platform::is_regular_file(*lookup.path)) {
    harness::operation_failure(platform::Error::custom(platform::ErrorKind::not_found,
                                              "the CLI is not an existing regular file",
                                              "\"" + *lookup.path + "\""),
                      where);
  }
  return make_tav_launch(*lookup.path, env_value(env, runner_variable_name()), home);
}

LaunchOutput run_tav(LaunchCommand command, std::source_location where) {
  return std::move(command).run_or_fail("tav", where);
}

}  // namespace suite
