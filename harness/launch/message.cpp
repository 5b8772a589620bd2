/*
 * Turns a finished launch into the text of a failure, without keeping state or raising anything
 * itself. failure_message joins the command, the ending worded by describe_exit, the caller's
 * details and the chosen outputs; stream_bytes and stream_title give a check one stream and its
 * name.
 */
#include "harness/launch/message.hpp"

#include <charconv>

#include "harness/core/show.hpp"
#include "platform/process.hpp"

namespace harness {

std::string describe_exit(const ExitStatus& status) {
  if (!status.signal) {
    std::string text = "exit code " + std::to_string(status.code);
    // A Windows program ended by an exception exits with its NTSTATUS, which is read in hexadecimal.
    if (status.code >= 0x80000000u) {
      // A 32-bit value has at most eight hex digits, so the conversion cannot run out of room; it
      // writes no terminator, hence `end`.
      char hex[16];
      const auto end = std::to_chars(hex, hex + sizeof hex, status.code, 16).ptr;
      std::string digits(hex, end);
      for (char& c : digits) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
      text += " (0x" + digits + ")";
    }
    return text;
  }
  std::string text = "killed by signal " + std::to_string(*status.signal);
  const std::string name = platform::signal_name(*status.signal);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

// The reference points into `output`, so it must not outlive it.
const std::string& stream_bytes(const LaunchOutput& output, Stream stream) {
  return stream == Stream::stdout_ ? output.stdout_bytes : output.stderr_bytes;
}

std::string_view stream_title(Stream stream) {
  return stream == Stream::stdout_ ? "standard output" : "standard error";
}

std::string failure_message(std::string_view what, const LaunchOutput& output, std::string_view details,
                            ShownStreams shown) {
  std::string message(what);
  message += "\n  command: " + output.command;
  message += "\n  status: " + describe_exit(output.status);
  // Each part brings its own leading line break, so `details` should not end with one.
  if (!details.empty()) {
    message += '\n';
    message += details;
  }
  if (shown.stdout_) message += "\n  stdout: " + quote_text(output.stdout_bytes);
  if (shown.stderr_) message += "\n  stderr: " + quote_text(output.stderr_bytes);
  return message;
}

}  // namespace harness
