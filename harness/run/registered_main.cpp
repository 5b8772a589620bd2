#include "harness/run/registered_main.hpp"

#include "harness/core/payload.hpp"
#include "harness/core/registry.hpp"
#include "harness/run/entry.hpp"
#include "platform/stdio.hpp"

namespace harness {

int test_main_registered() {
  const auto cases = registered_cases();
  // Refused before anything runs, as duplicates are: a control character in a name (a table's row
  // names are data) would split the listing a CTest discovery reads, losing the case.
  if (const std::string unfit = unfit_case_name_report(cases, registered_case_files()); !unfit.empty()) {
    (void)platform::write_std(platform::StdStream::err,
                              "error: a case name holds a control character, which a listing line, a CTest "
                              "name or a report cannot carry: " + unfit + "\n");
    return 101;
  }
  if (const std::string twin = duplicate_case_report(cases, registered_case_files()); !twin.empty()) {
    (void)platform::write_std(platform::StdStream::err, "error: more than one case of one name: " + twin + "\n");
    return 101;
  }
  // Cases registered for the package's users explain an exception that is not a failure of ours.
  set_explained_exceptions(true);
  return test_main(cases);
}

}  // namespace harness
