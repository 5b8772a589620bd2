#include "harness/core/env_lookup.hpp"
#include "harness/term/capability_terminal.hpp"
#include "harness/term/console_terminal.hpp"
#include "harness/term/database.hpp"
#include "harness/term/terminal.hpp"

namespace harness {

// The terminfo description comes first, then the Windows console. POSIX has no console whose
// attributes could be set, so there, without a description, the report goes to the plain sink,
// uncoloured.
// The database search reads raw values, since TERMINFO and USERPROFILE are paths taken unchanged;
// TERM and TERMINFO_DIRS are checked for UTF-8 where they are used.
std::unique_ptr<Terminal> open_stdout_terminal(const EnvLookup& env) {
  if (auto terminal = open_capability_terminal(env, real_file_probes())) return terminal;
  if (auto terminal = open_console_terminal()) return terminal;
  return make_plain_stdout();
}

}  // namespace harness
