// The launch benchmark without a harness: the floor its suites are compared with. Each case makes a
// home, seeds it, launches SEED_CLI (bench_seed_cli) with HOME pointing at it, feeds its input,
// reads both outputs, checks them and the exit code, and removes the home (bench/launch_work.hpp).
// Exit status 0 when every case passed.
//
//   bench_bare_launches [--cases N] [--at-once N] [--workers]
//
// N cases (1000 by default), run by a fixed pool of --at-once threads (2 by default) that take the
// next case as they finish one: no thread per case. Each launch feeds and drains its child from the
// launching thread in one poll() loop; with --workers it does so through three threads of its own
// instead (a writer of the input, a reader of each output), as the harness's launches did before
// they fed and drained their child on the launching thread; the two runs tell what such workers cost.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "bench/launch_cases.hpp"
#include "bench/launch_work.hpp"

namespace {

// The input written by one thread and each output read by another; the calling thread waits for all
// three. Closes our three ends.
bool exchange_with_workers(launch_bench::Child& child, std::string_view input, std::string& out,
                           std::string& err) {
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(child.in, input.data() + done, input.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    close(child.in);
  });
  std::thread out_reader([&] { launch_bench::read_all(child.out, out); });
  std::thread err_reader([&] { launch_bench::read_all(child.err, err); });
  writer.join();
  out_reader.join();
  err_reader.join();
  child.in = child.out = child.err = -1;
  return true;
}

bool g_workers = false;

bool run_case(const std::string& cli, int number) {
  const launch_bench::Case expected = launch_bench::case_of(number);
  const launch_bench::Home home;
  if (home.path.empty() || !home.seed(expected.seed)) return false;
  launch_bench::Child child;
  if (!launch_bench::start(cli, home.path, child)) return false;
  std::string out, err;
  const bool exchanged = g_workers ? exchange_with_workers(child, expected.input, out, err)
                                   : launch_bench::exchange_polling(child, expected.input, out, err);
  const int code = launch_bench::wait_exit(child.pid);
  return exchanged && code == 0 && out == expected.out && err == expected.err;
}

bool positive_count(const char* text, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || parsed < 0 || parsed > 1000000) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int cases = 1000;
  int at_once = 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--workers") == 0) {
      g_workers = true;
    } else if (std::strcmp(argv[i], "--cases") == 0 && i + 1 < argc && positive_count(argv[i + 1], cases)) {
      ++i;
    } else if (std::strcmp(argv[i], "--at-once") == 0 && i + 1 < argc && positive_count(argv[i + 1], at_once) &&
               at_once > 0) {
      ++i;
    } else {
      std::fputs("usage: bench_bare_launches [--cases N] [--at-once N] [--workers]\n", stderr);
      return 2;
    }
  }
  const std::string cli = launch_bench::cli_from_environment();
  if (cli.empty()) {
    std::fputs("bare_launches: set SEED_CLI to the CLI to launch\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::atomic<int> next{1};
  std::atomic<int> failed{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < at_once; ++t) {
    pool.emplace_back([&] {
      for (int number = next++; number <= cases; number = next++) {
        if (!run_case(cli, number)) {
          std::fprintf(stderr, "bare_launches: case %d failed\n", number);
          ++failed;
        }
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  return failed == 0 ? 0 : 1;
}
