#include "harness/launch/launch.hpp"

#include <charconv>

#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/show.hpp"
#include "platform/env.hpp"
#include "harness/text/utf8.hpp"

namespace harness {

std::string LaunchOutput::stdout_text() const { return decode_lossy(stdout_bytes); }
std::string LaunchOutput::stderr_text() const { return decode_lossy(stderr_bytes); }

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

LaunchCommand& LaunchCommand::working_directory(std::string directory) {
  spec_.working_directory = std::move(directory);
  return *this;
}

LaunchCommand& LaunchCommand::env_remove(std::string name) {
  spec_.env_unset.push_back(std::move(name));
  return *this;
}

LaunchCommand& LaunchCommand::env_clear(std::initializer_list<std::string_view> keep) {
  spec_.env_clear = true;
  spec_.env_keep.assign(keep.begin(), keep.end());
  return *this;
}

LaunchCommand& LaunchCommand::time_limit(std::chrono::nanoseconds limit) {
  spec_.time_limit = limit;
  return *this;
}

platform::Result<LaunchOutput> LaunchCommand::run() const {
  const platform::LaunchSpec* spec = &spec_;
  platform::LaunchSpec with_default;
  if (!spec_.time_limit) {
    if (auto limit = suite_settings().launch_time_limit) {
      with_default = spec_;
      with_default.time_limit = limit;
      spec = &with_default;
    }
  }
  auto result = platform::run_process(*spec);
  if (!result) return result.error();
  platform::ProcessOutput& raw = result.value();
  LaunchOutput output{ExitStatus{raw.code, raw.signal}, std::move(raw.stdout_bytes), std::move(raw.stderr_bytes),
                      describe(), std::nullopt};
  if (raw.timed_out) output.timed_out_after = spec->time_limit;
  return output;
}

LaunchOutput LaunchCommand::run_or_fail(std::string_view label, std::source_location where) const {
  auto output = run();
  if (!output) {
    fail("spawn " + std::string(label.empty() ? std::string_view(spec_.program) : label) + ": " +
             output.error().debug(),
         where);
  }
  if (output.value().timed_out_after) {
    fail(launch_failure_message("command timed out after " + format_seconds(*output.value().timed_out_after),
                                output.value()),
         where);
  }
  return std::move(output.value());
}

namespace {

bool plain_word_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_./:=+,@%").find(c) != std::string_view::npos;
}

// A word as a POSIX shell would read it back: as it is, or in single quotes.
void append_word(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  bool plain = !word.empty();
  for (char c : word) plain = plain && plain_word_char(c);
  if (plain) {
    out += word;
    return;
  }
  out += '\'';
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
}

template <class Int>
std::string decimal(Int value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string LaunchCommand::describe() const {
  std::string out;
  if (spec_.working_directory) {
    out = "cd";
    append_word(out, *spec_.working_directory);
    out += " &&";
  }
  if (spec_.env_clear || !spec_.env_unset.empty()) {
    if (!out.empty()) out += ' ';
    out += "env";
    if (spec_.env_clear) out += " -i";
    for (const std::string& name : spec_.env_unset) {
      out += " -u";
      append_word(out, name);
    }
    for (const std::string& name : spec_.env_clear ? spec_.env_keep : std::vector<std::string>()) {
      const auto value = platform::get_env(name);
      if (!value) continue;
      out += ' ' + name + '=';
      std::string quoted;
      append_word(quoted, *value);
      out += quoted;
    }
  }
  for (const auto& [name, value] : spec_.env_overrides) {
    if (!out.empty()) out += ' ';
    out += name;
    out += '=';
    std::string quoted;
    append_word(quoted, value);
    out += quoted;
  }
  append_word(out, spec_.program);
  for (const std::string& word : spec_.args) append_word(out, word);
  return out;
}

std::string format_seconds(std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  std::string text = decimal(count / 1'000'000'000);
  std::string fraction = decimal(1'000'000'000 + count % 1'000'000'000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text + " s";
}

std::string render_status(const ExitStatus& status) {
  std::string inner;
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

namespace {

// An output stream as a failure message shows it: as text, cut after kShownBytes bytes with a count
// of the bytes left out, so that a flood never becomes a message (and copies of it) of its size. The
// cut falls before a character the limit would split.
std::string shown_output(std::string_view bytes) {
  if (bytes.size() <= kShownBytes) return decode_lossy(bytes);
  std::size_t cut = kShownBytes;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++back) --cut;
  return decode_lossy(bytes.substr(0, cut)) + "... (" + decimal(bytes.size() - cut) + " more bytes left out)";
}

}  // namespace

std::string launch_failure_message(std::string_view what, const LaunchOutput& output) {
  std::string message(what);
  message += "\n  command: " + output.command;
  message += "\n  status: " + render_status(output.status);
  message += "\n  stdout: " + shown_output(output.stdout_bytes);
  message += "\n  stderr: " + shown_output(output.stderr_bytes);
  return message;
}

void expect_success(const LaunchOutput& output, std::source_location where) {
  if (!output.status.success()) fail(launch_failure_message("expected exit status 0", output), where);
}

void expect_failure(const LaunchOutput& output, std::source_location where) {
  if (output.status.success()) fail(launch_failure_message("expected a failing exit status", output), where);
}

void expect_exit_code(const LaunchOutput& output, std::uint32_t code, std::source_location where) {
  if (output.status.signal || output.status.code != code) {
    fail(launch_failure_message("expected exit status " + decimal(code), output), where);
  }
}

void expect_stdout_contains(const LaunchOutput& output, std::string_view token, std::source_location where) {
  if (!contains(output.stdout_bytes, token)) {
    fail(launch_failure_message("expected \"" + decode_lossy(token) + "\" on standard output", output), where);
  }
}

void expect_stderr_contains(const LaunchOutput& output, std::string_view token, std::source_location where) {
  if (!contains(output.stderr_bytes, token)) {
    fail(launch_failure_message("expected \"" + decode_lossy(token) + "\" on standard error", output), where);
  }
}

}  // namespace harness
