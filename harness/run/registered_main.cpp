#include "harness/run/registered_main.hpp"

#include "harness/core/registry.hpp"
#include "harness/run/entry.hpp"
#include "platform/stdio.hpp"

namespace harness {

int test_main_registered() {
  const auto cases = registered_cases();
  if (const std::string twin = duplicate_case_name(cases); !twin.empty()) {
    (void)platform::write_std(platform::StdStream::err,
                              "error: more than one case is registered as `" + twin + "`\n");
    return 101;
  }
  return test_main_static(cases);
}

}  // namespace harness
