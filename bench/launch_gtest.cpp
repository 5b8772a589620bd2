// The launch benchmark as GoogleTest tests: BENCH_LAUNCH_CASES instances of one parameterised test,
// each doing one case as the floor does it (bench/launch_work.hpp) and checking with EXPECT_EQ, run
// one after another by GoogleTest's own main.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "bench/launch_cases.hpp"
#include "bench/launch_work.hpp"

namespace {

class Launch : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

TEST_P(Launch, seeded_home_input_and_outputs) {
  const std::string cli = launch_bench::cli_from_environment();
  ASSERT_FALSE(cli.empty()) << "set SEED_CLI to the CLI to launch";
  const launch_bench::Case expected = launch_bench::case_of(GetParam());
  const launch_bench::Home home;
  ASSERT_FALSE(home.path.empty()) << "mkdtemp: " << std::strerror(errno);
  ASSERT_TRUE(home.seed(expected.seed));
  launch_bench::Child child;
  ASSERT_TRUE(launch_bench::start(cli, home.path, child)) << "cannot start " << cli;
  std::string out, err;
  const bool exchanged = launch_bench::exchange_polling(child, expected.input, out, err);
  EXPECT_EQ(launch_bench::wait_exit(child.pid), 0);
  ASSERT_TRUE(exchanged);
  EXPECT_EQ(out, expected.out);
  EXPECT_EQ(err, expected.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Launch, testing::Range(1, BENCH_LAUNCH_CASES + 1));

}  // namespace
