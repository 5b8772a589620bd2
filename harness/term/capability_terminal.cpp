/*
 * Colours output by expanding capabilities of a terminal description and sending the bytes to a
 * writer. The constructor settles the colour count once, and set_foreground checks against it
 * before it looks up a capability. Both colour calls go through emit, which passes the same vars_
 * to every expansion.
 */
#include "harness/term/capability_terminal.hpp"

#include <utility>

#include "harness/core/capture.hpp"

namespace harness {

CapabilityTerminal::CapabilityTerminal(TermInfo description)
    : CapabilityTerminal(std::move(description), [](std::string_view bytes) {
        // Through the console lock, so that once a failure that cannot unwind has taken the console,
        // the report stops writing.
        return write_console(platform::StdStream::out, bytes);
      }) {}

CapabilityTerminal::CapabilityTerminal(TermInfo description, Writer out)
    : description_(std::move(description)), out_(std::move(out)) {
  // A non-zero count therefore implies that "setaf" exists, which lets set_foreground dereference
  // it without a null check.
  if (description_.string("setaf") != nullptr && description_.string("setab") != nullptr) {
    colour_count_ = description_.number("colors").value_or(0);
  }
}

platform::Status CapabilityTerminal::write(std::string_view bytes) { return out_(bytes); }

platform::Result<bool> CapabilityTerminal::emit(const std::string& capability, std::span<const TermValue> params) {
  auto bytes = expand_capability(capability, params, vars_);
  if (!bytes) return bytes.error();
  if (auto error = out_(bytes.value())) return *error;
  return true;
}

platform::Result<bool> CapabilityTerminal::set_foreground(unsigned colour) {
  // With 8 colours, 12 is lowered to 4; with 16 it stays 12. Colour 16 and above is never lowered.
  if (colour >= colour_count_ && colour >= 8 && colour <= 15) colour -= 8;
  if (colour >= colour_count_) return false;
  const TermValue param = static_cast<std::int32_t>(colour);
  return emit(*description_.string("setaf"), std::span<const TermValue>(&param, 1));
}

platform::Result<bool> CapabilityTerminal::reset_colours() {
  for (const char* name : {"sgr0", "sgr", "op"}) {
    // The first name found decides the result: if its expansion or write fails, the later names
    // are not tried.
    if (const std::string* capability = description_.string(name)) return emit(*capability, {});
  }
  return false;
}

std::unique_ptr<Terminal> open_capability_terminal(const EnvLookup& env, const FileProbes& fs) {
  auto description = load_terminal_description(env, fs);
  if (!description) return nullptr;
  return std::make_unique<CapabilityTerminal>(std::move(*description));
}

}  // namespace harness
