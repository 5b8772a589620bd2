// Fuzz target: the command line with its environment settings. The input is cut at NUL bytes; a piece
// that starts with '=' is an environment setting ("=NAME=VALUE"), every other piece an argument after
// the program name. Whatever the input, parsing gives options, help or a rejection; the only other way
// out is the harness panic for a malformed environment setting.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/input.hpp"
#include "harness/cli/parse.hpp"
#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<std::string, std::string>> vars;
  std::vector<std::string> args{"pellimo"};
  for (std::string& piece : fuzz::split_at_nul(fuzz::as_text(data, size))) {
    if (!piece.empty() && piece[0] == '=') {
      const std::size_t eq = piece.find('=', 1);
      if (eq != std::string::npos) vars.emplace_back(piece.substr(1, eq - 1), piece.substr(eq + 1));
    } else {
      args.push_back(std::move(piece));
    }
  }
  const harness::EnvLookup env = [&vars](std::string_view name) -> std::optional<std::string> {
    for (const auto& [key, value] : vars) {
      if (key == name) return value;
    }
    return std::nullopt;
  };

  // Panic reports go to a capture buffer, not to the fuzzer's output.
  static const auto buffer = std::make_shared<harness::CaptureBuffer>();
  harness::install_capture(buffer);
  try {
    (void)harness::parse_args(args, env);
  } catch (const harness::Panic&) {
  }
  try {
    (void)harness::default_thread_count(env);
  } catch (const harness::Panic&) {
  }
  buffer->bytes.clear();
  return 0;
}
