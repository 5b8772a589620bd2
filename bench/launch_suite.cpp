// The launch benchmark in this harness, written as a suite of the package's users writes it: one
// table of BENCH_LAUNCH_CASES rows (bench/launch_cases.hpp), each case a sandbox home seeded with one
// file, one launch of SEED_CLI (bench_seed_cli) with HOME pointing at it and its input fed, and checks
// of the exit code and both outputs. Run by harness::main at its default concurrency.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/launch_cases.hpp"
#include "harness/harness.hpp"
#include "harness/launch/check.hpp"
#include "harness/launch/launch.hpp"
#include "harness/launch/sandbox.hpp"

namespace {

const std::vector<launch_bench::Case> kCases = launch_bench::cases(BENCH_LAUNCH_CASES);

const char* const kCli = std::getenv("SEED_CLI");

}  // namespace

// One case per row: launch::case_0001, launch::case_0002, ...
TEST_TABLE(launch, kCases, kind(integration)) {
  if (kCli == nullptr) harness::fail("set SEED_CLI to the CLI to launch");
  const harness::SandboxHome home = harness::create_sandbox_home();
  home.write("seed.txt", row.seed);
  const harness::LaunchOutput output =
      harness::LaunchCommand(kCli).env("HOME", home.path()).stdin_bytes(row.input).run_or_fail();
  harness::expect_success(output);
  harness::expect_stdout_eq(output, row.out);
  harness::expect_stderr_eq(output, row.err);
}
