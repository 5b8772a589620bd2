#pragma once
// CapabilityTerminal: a terminal that colours by writing the control sequences of its terminfo
// description into the output.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "harness/core/env_lookup.hpp"
#include "harness/term/database.hpp"
#include "harness/term/expand.hpp"
#include "harness/term/terminal.hpp"
#include "harness/term/terminfo.hpp"

namespace harness {

class CapabilityTerminal final : public Terminal {
 public:
  // Where the bytes go; fails with the write's error.
  using Writer = std::function<platform::Status(std::string_view)>;

  // Writes to standard output through the console lock.
  explicit CapabilityTerminal(TermInfo description);
  // Writes through `out` (tests).
  CapabilityTerminal(TermInfo description, Writer out);

  // The number "colors" when the description has both "setaf" and "setab" (0 without "colors"); else 0.
  std::uint32_t colour_count() const { return colour_count_; }
  // The description the terminal colours by.
  const TermInfo& description() const { return description_; }

  // Writes the bytes as they are; fails with the write's error.
  platform::Status write(std::string_view bytes) override;
  // Writes are unbuffered, so there is nothing to flush.
  platform::Status flush() override { return std::nullopt; }
  // Always a terminal: colour requests take effect.
  bool is_terminal() const override { return true; }
  // A bright colour (8-15) that the terminal lacks is lowered to its plain form. Writes the expanded
  // "setaf" and answers true when the colour is below colour_count(); else writes nothing and answers
  // false. Fails with an invalid-data error when the expansion fails, or with the write's error.
  platform::Result<bool> set_foreground(unsigned colour) override;
  // Writes the expansion of the first of "sgr0", "sgr" and "op" that the description has and answers
  // true; answers false when it has none. Fails as set_foreground does.
  platform::Result<bool> reset_colours() override;

 private:
  // Expands `capability` with `params` and writes the result; true when written.
  platform::Result<bool> emit(const std::string& capability, std::span<const TermValue> params);

  TermInfo description_;
  Writer out_;
  std::uint32_t colour_count_ = 0;
  TermVariables vars_;
};

// The standard-output terminal from TERM and the terminfo database (or the mintty description), or
// null when there is no description.
std::unique_ptr<Terminal> open_capability_terminal(const EnvLookup& env, const FileProbes& fs);

}  // namespace harness
