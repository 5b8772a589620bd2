// Runs one registered case by name in a process of its own, for end-to-end tests of the scenarios
// before and besides the harness: exit 0 when it passed, 1 with the failure message alone on standard
// output when it raised one, 2 for an unknown name. The panic report goes to standard error.
#include <cstdio>
#include <string_view>
#include <variant>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "harness/core/panic.hpp"
#include "tests/pellimo.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The message is compared byte for byte: no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc != 2) return 2;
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
