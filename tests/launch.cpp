/*
 * Collects a launch step by step in one spec, runs it as a child process and splits the result
 * into status and output. Launch errors stay values until run_tav raises them; a nonzero exit or a
 * signal comes back as ordinary output.
 */
#include "tests/launch.hpp"

#include <charconv>

#include "harness/core/panic.hpp"

namespace suite {

LaunchCommand& LaunchCommand::arg(std::string value) {
  spec_.args.push_back(std::move(value));
  return *this;
}

LaunchCommand& LaunchCommand::args(std::initializer_list<std::string_view> values) {
  for (std::string_view value : values) spec_.args.emplace_back(value);
  return *this;
}

LaunchCommand& LaunchCommand::env(std::string name, std::string value) {
  spec_.env_overrides.emplace_back(std::move(name), std::move(value));
  return *this;
}

LaunchCommand& LaunchCommand::stdin_bytes(std::string bytes) {
  spec_.stdin_bytes = std::move(bytes);
  return *this;
}

platform::Result<LaunchOutput> LaunchCommand::run() const {
  auto result = platform::run_process(spec_);
  if (!result) return result.error();
  // A non-const reference, so both output strings can be moved out instead of copied.
  platform::ProcessOutput& raw = result.value();
  return LaunchOutput{ExitStatus{raw.code, raw.signal}, std::move(raw.stdout_bytes),
                      std::move(raw.stderr_bytes)};
}

namespace {

template <class Int>
std::string decimal(Int value) {
  // The longest 64-bit value takes 20 characters, sign included, so to_chars has room to spare.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string render_status(const ExitStatus& status) {
  std::string inner;
  // A signal wins over the code; without one, code 2 gives "ExitStatus(ExitStatus(2))".
  if (status.signal) {
    inner = "signal " + decimal(*status.signal);
    const std::string name = platform::signal_name(*status.signal);
    if (!name.empty()) inner += ": " + name;
  } else {
    inner = decimal(status.code);
  }
  return "ExitStatus(ExitStatus(" + inner + "))";
}

bool contains(std::string_view text, std::string_view token) {
  return text.find(token) != std::string_view::npos;
}

LaunchOutput run_tav(LaunchCommand command, std::source_location where) {
  auto output = command.run();
  // The value is read next, so this relies on fail() not returning.
  if (!output) harness::fail("spawn tav: " + output.error().debug(), where);
  return std::move(output.value());
}

}  // namespace suite
