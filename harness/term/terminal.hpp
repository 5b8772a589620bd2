#pragma once
// Terminal: the standard-output sink of the console reports, with colour operations.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "harness/core/env_lookup.hpp"
#include "harness/term/sink.hpp"
#include "platform/error.hpp"

namespace harness {

// Colour indices of the common palette; 8-15 are the bright forms.
enum Colour : unsigned { kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7 };

// A sink that can also colour what it writes.
class Terminal : public Sink {
 public:
  // Whether colour requests can take effect at all (false for a plain sink).
  virtual bool is_terminal() const = 0;
  // Whether the colour was applied / a reset was done; an error ends the report.
  virtual platform::Result<bool> set_foreground(unsigned colour) = 0;
  virtual platform::Result<bool> reset_colours() = 0;
};

// Plain standard output: writes the text, ignores colour requests.
std::unique_ptr<Terminal> make_plain_stdout();

// Plain standard output that gathers what is written and passes it on in large pieces: flush() writes
// only once kPiece bytes have gathered, finish() writes the rest. For a listing, which appears at once
// anyway and would otherwise cost a system call per line. After a failed write the gathered bytes are
// dropped, so finish() does not repeat them.
class GatheringStdout final : public Terminal {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;

  platform::Status write(std::string_view bytes) override;
  platform::Status flush() override;
  bool is_terminal() const override { return false; }
  platform::Result<bool> set_foreground(unsigned) override { return false; }
  platform::Result<bool> reset_colours() override { return false; }
  // Writes whatever has gathered.
  platform::Status finish();

 private:
  std::string gathered_;
};

// The standard-output terminal when one is available (on POSIX: the terminfo terminal when TERM names a
// description, or the mintty one), else the plain sink. `env` gives the terminal's variables (TERM,
// TERMINFO, TERMINFO_DIRS, MSYSCON, USERPROFILE) as stored: the entry hands down the process's.
std::unique_ptr<Terminal> open_stdout_terminal(const EnvLookup& env);

}  // namespace harness
