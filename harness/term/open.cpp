#include "harness/term/capability_terminal.hpp"
#include "harness/term/database.hpp"
#include "harness/term/terminal.hpp"

namespace harness {

// The terminfo description comes first. POSIX has no console whose attributes could be set, so without
// a description the report goes to the plain sink, uncoloured.
std::unique_ptr<Terminal> open_stdout_terminal() {
  if (auto terminal = open_capability_terminal(raw_process_env(), real_file_probes())) return terminal;
  return make_plain_stdout();
}

}  // namespace harness
