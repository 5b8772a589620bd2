// Runs one registered case by name in a process of its own, for end-to-end tests of the scenarios
// before and besides the harness: exit 0 when it passed, 1 with the failure message alone on standard
// output when it raised one, 2 for an unknown name. The panic report goes to standard error.
#include <cstdio>
#include <string_view>
#include <utility>
#include <variant>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "tests/pellimo.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The message is compared byte for byte: no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc != 2) return 2;
  // What the entry reads for the cases' homes and snapshots, read here in its place.
  harness::SuiteSettingsRead settings = harness::read_suite_settings(harness::process_env(), harness::raw_process_env());
  if (!settings.error.empty()) {
    std::fprintf(stderr, "error: %s\n", settings.error.c_str());
    return 2;
  }
  harness::install_suite_settings(std::move(settings.settings));
  for (const harness::TestDescriptor& descriptor : suite::registry()) {
    if (descriptor.name != argv[1]) continue;
    try {
      const harness::TestResult result = std::get<harness::StaticTestFn>(descriptor.test_fn)();
      if (!result) return 0;
      std::fwrite(result->data(), 1, result->size(), stdout);
      return 1;
    } catch (const harness::Panic& panic) {
      std::fwrite(panic.message().data(), 1, panic.message().size(), stdout);
      return 1;
    }
  }
  return 2;
}
