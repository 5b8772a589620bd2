// Tests of the small services: environment, own path and arguments, processors, random, files.
#include <gtest/gtest.h>

#include <string>

#include "platform/backtrace.hpp"
#include "platform/env.hpp"
#include "platform/file.hpp"
#include "platform/fs.hpp"
#include "platform/random.hpp"
#include "platform/self.hpp"
#include "platform/sysinfo.hpp"

namespace platform {
namespace {

// Looks up one variable by name and in the whole snapshot and expects the same value from both.
// The variable must already be in the environment, which is why a missing one stops the test with
// a hint about ctest.
TEST(Env, LookupAndSnapshotAgree) {
  const auto child = get_env("PLATFORM_TEST_CHILD");
  ASSERT_TRUE(child.has_value()) << "run through ctest";
  EXPECT_FALSE(get_env("PLATFORM_TEST_SURELY_UNSET_VARIABLE").has_value());
  // No variable can have an empty name or one containing '=', so both lookups must come back
  // empty, even though the second starts with a name that is set.
  EXPECT_FALSE(get_env("").has_value());
  EXPECT_FALSE(get_env("PLATFORM_TEST_CHILD=x").has_value());
  // Counting instead of stopping at the first match catches a snapshot that lists the variable
  // twice as well as one that misses it.
  int found = 0;
  for (const auto& [name, value] : environment()) {
    if (name == "PLATFORM_TEST_CHILD") {
      ++found;
      EXPECT_EQ(value, *child);
    }
  }
  EXPECT_EQ(found, 1);
}

#ifdef _WIN32
TEST(Env, NamesCompareWithoutCaseOnWindows) {
  EXPECT_TRUE(env_names_equal("HOME", "HOME"));
  EXPECT_TRUE(env_names_equal("HOME", "home"));
  EXPECT_TRUE(env_names_equal("UserProfile", "USERPROFILE"));
  EXPECT_FALSE(env_names_equal("HOME", "HOME2"));
  // Same length, different last letter: a comparison of lengths or prefixes alone would pass this
  // pair.
  EXPECT_FALSE(env_names_equal("HOME", "HOMF"));
  // Letters outside ASCII as the system compares them.
  EXPECT_TRUE(env_names_equal("NAME_Ä", "name_ä"));
  EXPECT_TRUE(env_names_equal("ΣΟΦΙΑ", "σοφια"));
  // Only case is ignored; a letter with a diacritic stays distinct from its base letter.
  EXPECT_FALSE(env_names_equal("NAME_Ä", "NAME_A"));
  // Lookups follow the same rule.
  EXPECT_EQ(get_env("platform_test_child"), get_env("PLATFORM_TEST_CHILD"));
}
#else
TEST(Env, NamesCompareExactlyOnPosix) {
  EXPECT_TRUE(env_names_equal("HOME", "HOME"));
  EXPECT_FALSE(env_names_equal("HOME", "home"));
  EXPECT_FALSE(env_names_equal("HOME", "HOME2"));
}
#endif

TEST(Self, ExecutableAndArguments) {
  auto exe = current_exe();
  ASSERT_TRUE(exe.ok()) << exe.error().debug();
  EXPECT_TRUE(is_regular_file(exe.value()));
#ifdef _WIN32
  // A drive path such as "Z:\\dir\\platform_tests.exe".
  ASSERT_GE(exe.value().size(), 3u);
  // Skips the drive letter, which varies, and checks the colon and backslash after it.
  EXPECT_EQ(exe.value().substr(1, 2), ":\\");
  const std::string name = "\\platform_tests.exe";
#else
  EXPECT_EQ(exe.value().front(), '/');
  const std::string name = "/platform_tests";
#endif
  // Compares only the tail, because the directory depends on where the tests were built.
  EXPECT_EQ(exe.value().substr(exe.value().size() - name.size()), name);

  // The same list that main received, empty arguments included.
  EXPECT_EQ(process_args(), ::testing::internal::GetArgvs());
}

TEST(SysInfo, AtLeastOneProcessor) { EXPECT_GE(available_parallelism(), 1u); }

TEST(Random, DrawsDiffer) {
  auto a = secure_random_u64();
  auto b = secure_random_u64();
  // Both draws must hold a value before they are dereferenced below.
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  // Two independent 64-bit draws coincide with a chance of 1 in 2^64, so equality means a broken
  // source.
  EXPECT_NE(*a, *b);
}

TEST(Backtrace, HasFrames) { EXPECT_FALSE(capture_backtrace().empty()); }

TEST(File, CreateWriteTruncateAndClose) {
  // The random suffix keeps test runs that share the temporary directory off each other's file.
  const std::string path =
      join_path(temp_dir().value(), "platform_file_" + std::to_string(*secure_random_u64()));
  {
    auto file = File::create(path);
    ASSERT_TRUE(file.ok()) << file.error().debug();
    // write_all returns an optional error, so false means that the write succeeded.
    EXPECT_FALSE(file.value().write_all("first line\n"));
    EXPECT_FALSE(file.value().write_all("second line\n"));
    // The move hands over the open file: the source must report closed and refuse writes, while
    // the new owner continues at the same position.
    File moved = std::move(file.value());
    EXPECT_FALSE(file.value().is_open());
    EXPECT_TRUE(file.value().write_all("x").has_value());
    EXPECT_TRUE(moved.is_open());
    EXPECT_FALSE(moved.write_all("third"));
    moved.reset();
    // A second reset on a closed file must do nothing.
    moved.reset();
    EXPECT_FALSE(moved.is_open());
  }
  // The refused "x" must not show up between the second line and "third".
  EXPECT_EQ(read_file(path).value(), "first line\nsecond line\nthird");
  {
    // Creating over an existing file empties it, even when nothing is written afterwards.
    auto again = File::create(path);
    ASSERT_TRUE(again.ok());
  }
  EXPECT_EQ(read_file(path).value(), "");
  EXPECT_FALSE(remove_all(path));

  // The path was just removed, so the parent of this new file does not exist.
  auto bad = File::create(join_path(path, "below_a_missing_dir"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::not_found);
}

}  // namespace
}  // namespace platform
