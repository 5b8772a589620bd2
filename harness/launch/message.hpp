#pragma once
// The one form every launch check words its failure in (internal to the launch layer): what was
// expected, the command as it can be run again, how it ended ("exit code 2", "killed by signal 9
// (SIGKILL)"), the standard input given, the check's own details, then the outputs quoted and cut.

#include <string>
#include <string_view>

#include "harness/launch/launch.hpp"

namespace harness {

// Which output a check reads.
enum class Stream { stdout_, stderr_ };

// The output's bytes of `stream`.
const std::string& stream_bytes(const LaunchOutput& output, Stream stream);

// "standard output" or "standard error".
std::string_view stream_title(Stream stream);

// Which outputs a message shows after its details.
struct ShownStreams {
  bool stdout_ = true;
  bool stderr_ = true;
};

// "terminal 80x24": how a message names the one output of a launch on a terminal.
std::string terminal_title(const TerminalSize& size);

// `what`, then the lines "command: ", "status: " (describe_exit), "stdin: " (only when the launch
// gave one; see shown_stdin), the `details` lines (each already indented; may be empty) and the
// outputs of `shown`, each quoted and cut after 2 KiB with a count of the bytes left out. A launch on
// a terminal has one output, shown once as "terminal 80x24: ".
std::string failure_message(std::string_view what, const LaunchOutput& output, std::string_view details = {},
                            ShownStreams shown = {});

// The standard input as a message shows it: quoted and cut like an output; when cut, followed by its
// whole size and the first 16 hex digits of its SHA-256 (what `sha256sum` prints), so that two long
// inputs that share their start can be told apart.
std::string shown_stdin(std::string_view bytes);

// The SHA-256 of `bytes` in lowercase hexadecimal.
std::string sha256_hex(std::string_view bytes);

}  // namespace harness
