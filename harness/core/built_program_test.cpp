#include "harness/core/built_program.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness/core/panic.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

#ifdef _WIN32
constexpr const char* kSuffix = ".exe";
#else
constexpr const char* kSuffix = "";
#endif

// The lookup works for any program's name: its own variable, its own file beside the test program,
// and a failure that names its variable and the programs the build does announce.
TEST(BuiltProgram, IsFoundByItsOwnNameThroughTheVariableOrBesideTheTestProgram) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  const std::string beside = platform::join_path("/b", std::string("notes") + kSuffix);
  struct Case {
    Env env;
    std::set<std::string> present;
    std::optional<std::string> found;
    std::string failure;
  };
  const Case cases[] = {
      {{{"BUILT_BIN_notes", "/x/notes"}, {"BUILT_BIN_tav", "/x/tav"}}, {}, "/x/notes", ""},
      {{{"BUILT_BIN_tav", "/x/tav"}}, {beside}, beside, ""},
      {{}, {platform::join_path("/b", std::string("tav") + kSuffix)}, std::nullopt,
       "BUILT_BIN_notes is unset, and no notes executable was found beside the test program\n"
       "help: this lookup works only when the program runs as an integration test from the build, which sets "
       "BUILT_BIN_notes"},
      {{{"BUILT_BIN_tav", "/x/tav"}, {"BUILT_BIN_sort", "/x/sort"}}, {}, std::nullopt,
       "BUILT_BIN_notes is unset, and no notes executable was found beside the test program\n"
       "help: the build announces only these programs: \"sort\", \"tav\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found.value_or(c.failure));
    const ProgramLookup lookup = locate_built_program(
        "notes", c.env, [] { return std::optional<std::string>("/b/suite"); },
        [&](const std::string& path) { return c.present.count(path) > 0; });
    EXPECT_EQ(lookup.path, c.found);
    EXPECT_EQ(lookup.failure, c.failure);
  }
}

// A case that asks for a program the build did not announce fails with the lookup's message.
TEST(BuiltProgram, AProgramNotFoundFailsTheCaseWithTheMessage) {
  try {
    (void)built_program("no_such_program_of_the_build");
    ADD_FAILURE() << "no failure";
  } catch (const Panic& panic) {
    EXPECT_NE(panic.message().find("BUILT_BIN_no_such_program_of_the_build is unset"), std::string::npos)
        << panic.message();
  }
}

}  // namespace
}  // namespace harness
