#include "harness/run/registered_main.hpp"

#include "harness/core/payload.hpp"
#include "harness/core/registry.hpp"
#include "harness/run/entry.hpp"
#include "platform/stdio.hpp"

namespace harness {

int test_main_registered() {
  const auto cases = registered_cases();
  if (const std::string twin = duplicate_case_report(cases, registered_case_files()); !twin.empty()) {
    (void)platform::write_std(platform::StdStream::err, "error: more than one case of one name: " + twin + "\n");
    return 101;
  }
  // Cases registered for the package's users explain an exception that is not a failure of ours.
  set_explained_exceptions(true);
  return test_main(cases);
}

}  // namespace harness
