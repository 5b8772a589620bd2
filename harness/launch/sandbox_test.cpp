/*
 * Checks the generator behind sandbox names, the loop that retries taken names, and the lifetime
 * of the directories themselves. The loop runs without a file system: a scripted callable answers
 * each creation and records its path, and the same seed replayed through sandbox_name predicts
 * those paths. The remaining tests use the disk, inside a home that the fixture makes anew for
 * each test and that is removed with it.
 */
#include "harness/launch/sandbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/core/panic.hpp"
#include "harness/launch/sandbox_name.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

using platform::ErrorKind;

TEST(Wyrand, WideMultiplyMatchesTheCompilersWideType) {
  __extension__ using U128 = unsigned __int128;
  Wyrand values(42);
  const std::uint64_t edges[] = {0, 1, 0xffffffffULL, 0x100000000ULL, ~0ULL, ~0ULL - 1};
  std::vector<std::uint64_t> inputs(std::begin(edges), std::end(edges));
  for (int i = 0; i < 200; ++i) inputs.push_back(values.next());
  for (const std::uint64_t a : inputs) {
    // The six edges come first, so inputs[3] is 2^32, inputs[4] is all ones, and 17 and 100 pick
    // random draws. For 2^32 * 2^32 the product is 2^64: high 1, low 0.
    for (const std::uint64_t b : {inputs[3], inputs[4], inputs[17], inputs[100]}) {
      std::uint64_t high = 0, low = 0;
      multiply_wide(a, b, high, low);
      const U128 product = static_cast<U128>(a) * b;
      ASSERT_EQ(high, static_cast<std::uint64_t>(product >> 64)) << a << " * " << b;
      ASSERT_EQ(low, static_cast<std::uint64_t>(product)) << a << " * " << b;
    }
  }
}

TEST(Wyrand, IsTheWyrandSequence) {
  // Reference: state += 0xa0761d6478bd642f; t = state * (state ^ 0xe7037ed1a0b428db) in 128 bits;
  // result = high ^ low.
  __extension__ using U128 = unsigned __int128;
  std::uint64_t state = 7;
  Wyrand generator(7);
  for (int i = 0; i < 100; ++i) {
    state += 0xa0761d6478bd642fULL;
    const U128 t = static_cast<U128>(state) * (state ^ 0xe7037ed1a0b428dbULL);
    ASSERT_EQ(generator.next(), static_cast<std::uint64_t>(t >> 64) ^ static_cast<std::uint64_t>(t));
  }
}

TEST(Wyrand, BelowCoversTheRangeEvenly) {
  Wyrand generator(12345);
  std::vector<int> counts(62, 0);
  // About 2000 hits per value are expected with a standard deviation near 44, so the limits 1700
  // and 2300 lie more than six deviations out. The fixed seed makes every run draw the same
  // values.
  const int draws = 62 * 2000;
  for (int i = 0; i < draws; ++i) {
    const std::uint64_t value = generator.below(62);
    // Has to stop the test at once, since `value` indexes the 62 counters on the next line.
    ASSERT_LT(value, 62u);
    ++counts[value];
  }
  for (int count : counts) {
    EXPECT_GT(count, 1700);
    EXPECT_LT(count, 2300);
  }
}

TEST(SandboxName, IsDotTmpAndSixAlphanumerics) {
  Wyrand generator(1);
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = sandbox_name(generator);
    ASSERT_EQ(name.size(), 10u);
    ASSERT_EQ(name.substr(0, 4), ".tmp");
    for (char c : name.substr(4)) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 1000u);
  Wyrand a(99), b(99);
  EXPECT_EQ(sandbox_name(a), sandbox_name(b));
}

// Records the paths it is asked to create and answers from a script (the last answer repeats).
struct ScriptedCreate {
  // Must hold at least one answer, or the index below wraps round.
  std::vector<platform::Status> answers;
  std::vector<std::string> paths;
  platform::Status operator()(const std::string& path) {
    paths.push_back(path);
    // The path is recorded first, so the size is already the number of this call: with two
    // answers, calls 1, 2 and 3 read indexes 0, 1 and 1.
    return answers[std::min(paths.size(), answers.size()) - 1];
  }
};

// A Status holds an error or nothing, so std::nullopt in a script means that the directory was
// created.
const platform::Status kTaken = platform::Error::custom(ErrorKind::already_exists, "File exists");

// The first `count` paths the unique-dir loop would try with `generator` and no reseed.
std::vector<std::string> expected_paths(Wyrand generator, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(platform::join_path("base", sandbox_name(generator)));
  return paths;
}

TEST(CreateUniqueDir, RetriesCollisionsAndReseedsOnceBeforeTheFourthAttempt) {
  struct Case {
    int collisions;
    std::optional<std::uint64_t> reseed_value;
    int expected_reseeds;
  };
  // Two collisions end on the third attempt, before any reseed; three reach the fourth and reseed
  // once; six go on to the seventh and still reseed once. In the last case the source gives
  // nothing, yet it was asked.
  for (const Case c : {Case{0, 5, 0}, Case{2, 5, 0}, Case{3, 5, 1}, Case{6, 5, 1}, Case{6, std::nullopt, 1}}) {
    SCOPED_TRACE(c.collisions);
    ScriptedCreate create;
    for (int i = 0; i < c.collisions; ++i) create.answers.push_back(kTaken);
    create.answers.push_back(std::nullopt);
    int reseeds = 0;
    // std::function copies what it is given: without std::ref the paths would be recorded in a
    // copy and `create` would stay empty.
    auto result = create_unique_dir("base", Wyrand(77), std::ref(create), [&] {
      ++reseeds;
      return c.reseed_value;
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(reseeds, c.expected_reseeds);
    ASSERT_EQ(create.paths.size(), static_cast<std::size_t>(c.collisions + 1));
    EXPECT_EQ(result.value(), create.paths.back());

    // Up to the third attempt the names follow the given generator; from the fourth on they follow
    // the reseeded one, or the same one when the secure source failed.
    const int attempts = c.collisions + 1;
    std::vector<std::string> expected = expected_paths(Wyrand(77), attempts);
    if (attempts > 3 && c.reseed_value) {
      // With six collisions there are seven attempts: indexes 0 to 2 keep the names from seed 77,
      // and the first four names from seed 5 replace indexes 3 to 6.
      const auto tail = expected_paths(Wyrand(*c.reseed_value), attempts - 3);
      std::copy(tail.begin(), tail.end(), expected.begin() + 3);
    }
    EXPECT_EQ(create.paths, expected);
  }
}

TEST(CreateUniqueDir, GivesUpAfter65536Collisions) {
  ScriptedCreate create{{kTaken}, {}};
  auto result = create_unique_dir("/some/base", Wyrand(3), std::ref(create), [] { return std::uint64_t{9}; });
  ASSERT_FALSE(result.ok());
  // Written as a number, not as kMaxSandboxAttempts, so that a change of the limit shows up here.
  EXPECT_EQ(create.paths.size(), 65536u);
  EXPECT_EQ(result.error().kind, ErrorKind::already_exists);
  EXPECT_EQ(result.error().message, "too many temporary files exist");
  EXPECT_NE(result.error().debug().find("/some/base"), std::string::npos) << result.error().debug();
}

TEST(CreateUniqueDir, AnyOtherErrorEndsAtOnceNamingThePath) {
  // The first attempt collides and is retried; the second is denied and must not be, which leaves
  // two recorded paths.
  ScriptedCreate create{{kTaken, platform::Error::custom(ErrorKind::permission_denied, "Permission denied")}, {}};
  auto result = create_unique_dir("base", Wyrand(3), std::ref(create), [] { return std::uint64_t{9}; });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(create.paths.size(), 2u);
  EXPECT_EQ(result.error().kind, ErrorKind::permission_denied);
  EXPECT_NE(result.error().debug().find(create.paths.back()), std::string::npos) << result.error().debug();
}

// A private base directory for tests that touch the file system.
class SandboxOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = SandboxHome::create();
    ASSERT_TRUE(made.ok()) << made.error().debug();
    base_ = std::move(made.value());
  }
  std::optional<SandboxHome> base_;
};

TEST_F(SandboxOnDisk, IsAPrivateDirectoryDirectlyInsideTheBaseAndGoesWithItsOwner) {
  namespace fs = std::filesystem;
  // Kept outside the block, because `home` and its directory are gone when the last check needs
  // the path.
  std::string path;
  {
    auto home = SandboxHome::create_in(base_->path());
    ASSERT_TRUE(home.ok()) << home.error().debug();
    path = home.value().path();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(base_->path()));
    EXPECT_EQ(fs::path(path).filename().string().substr(0, 4), ".tmp");
    ASSERT_TRUE(fs::is_directory(path));
    if (platform::kPathSeparator == '/') {
      // perms::all covers the nine read, write and execute bits, so this demands 0700 and ignores
      // the set-id and sticky bits.
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // Whatever the CLI leaves behind goes too.
    ASSERT_FALSE(platform::create_dir_all(platform::join_path(path, "a/b")));
    ASSERT_FALSE(platform::write_file(platform::join_path(path, "a/b/c.txt"), "x"));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SandboxOnDisk, ReleaseIsIdempotentAndFollowsMoves) {
  auto made = SandboxHome::create_in(base_->path());
  ASSERT_TRUE(made.ok());
  SandboxHome first = std::move(made.value());
  const std::string path = first.path();
  SandboxHome second = std::move(first);
  EXPECT_TRUE(first.path().empty());
  // The moved-from object no longer owns the directory, so its reset must leave alone what
  // `second` now holds.
  first.reset();
  EXPECT_TRUE(std::filesystem::exists(path));
  second.reset();
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SandboxOnDisk, AMissingBaseIsReportedWithThePath) {
  const std::string missing = platform::join_path(base_->path(), "missing");
  auto home = SandboxHome::create_in(missing);
  ASSERT_FALSE(home.ok());
  EXPECT_EQ(home.error().kind, ErrorKind::not_found);
  EXPECT_NE(home.error().debug().find(missing), std::string::npos) << home.error().debug();
}

TEST_F(SandboxOnDisk, FilesAreWrittenAndReadInsideTheHomeWithTheirParents) {
  const SandboxHome& home = *base_;
  home.write("config/app/settings.json", "{}\n");
  home.write("config/app/settings.json", "{\"a\":1}");  // truncates
  home.write("top.txt", "");
  EXPECT_EQ(home.read("config/app/settings.json"), "{\"a\":1}");
  EXPECT_EQ(home.read("top.txt"), "");
  EXPECT_EQ(home.file("config/app/settings.json"),
            platform::join_path(platform::join_path(platform::join_path(home.path(), "config"), "app"), "settings.json"));
}

TEST_F(SandboxOnDisk, PathsThatLeaveTheHomeOrCannotBeReadFailNamingThem) {
  const SandboxHome& home = *base_;
  // The rule is stricter than staying inside: "./a", "a//b" and "a/" would resolve within the home
  // and are refused too. Backslashes and drive prefixes are refused on every platform.
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a\\b", "C:x", "a/"}) {
    try {
      (void)home.file(bad);
      ADD_FAILURE() << "taken: " << bad;
    } catch (const Panic& panic) {
      EXPECT_NE(panic.message().find("is not a path inside the home"), std::string::npos) << panic.message();
    }
  }
  try {
    (void)home.read("missing.txt");
    ADD_FAILURE() << "a missing file was read";
  } catch (const Panic& panic) {
    EXPECT_NE(panic.message().find(home.file("missing.txt")), std::string::npos) << panic.message();
  }
  // A home removed under its owner's feet is not recreated by a write into it.
  auto inner = SandboxHome::create_in(home.path());
  ASSERT_TRUE(inner.ok());
  ASSERT_FALSE(platform::remove_all(inner.value().path()));
  // A write makes missing parents below the home, as the test of nested files shows, but the home
  // itself must already exist.
  EXPECT_THROW(inner.value().write("a/b.txt", "x"), Panic);
  EXPECT_FALSE(std::filesystem::exists(inner.value().path()));
}

}  // namespace
}  // namespace harness
