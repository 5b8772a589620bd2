// The main job without a harness: the three intake scenarios, each on a thread of its own, each with a
// throw-away home seeded as the suite seeds it, one launch of the CLI named by BUILT_BIN_tav with
// HOME, USERPROFILE and SPT_HOME pointing into the home, and the same checks. The floor against which
// the suite's own run is compared. Exit status 0 when all three checks hold.
//
//   bench_bare_job [--workers] [--at-once N] [--cases N]
//
// By default the three scenarios run at once and each launch feeds and drains its child from the
// launching thread with poll(). --workers feeds and drains through the workers the suite's design
// prescribes (a writer when there is input, a reader per output stream), and --at-once N keeps at
// most N scenarios running, each still on a new thread, as the suite's run loop does at concurrency N.
// Together they tell the harness's own cost from what the design and the default concurrency cost.
// --cases N runs only the first N scenarios; at 0 the program starts and ends, which is its start-up.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launch_work.hpp"

extern char** environ;

namespace {

struct Scenario {
  std::vector<std::string> args;
  const char* stdin_body;  // nullptr: no input
  bool message_file;
  bool expect_success;
};

bool write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

bool g_workers = false;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

struct Launched {
  int status = -1;
  std::string out;
  std::string err;
};

bool launch(const std::string& cli, const std::vector<std::string>& args, const std::string& home,
            const char* input, Launched& result) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "USERPROFILE=", 12) != 0 &&
        std::strncmp(*e, "SPT_HOME=", 9) != 0) {
      env_texts.emplace_back(*e);
    }
  }
  env_texts.push_back("HOME=" + home);
  env_texts.push_back("USERPROFILE=" + home);
  env_texts.push_back("SPT_HOME=" + home + "/spt");
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_texts{cli};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) return false;
  if (g_workers) {
    std::thread writer;
    if (input != nullptr) {
      writer = std::thread([&] {
        (void)!write(in[1], input, std::strlen(input));
        close(in[1]);
      });
    } else {
      close(in[1]);
    }
    std::thread out_reader([&] { launch_bench::read_all(out[0], result.out); });
    std::thread err_reader([&] { launch_bench::read_all(err[0], result.err); });
    if (writer.joinable()) writer.join();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out_reader.join();
    err_reader.join();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  if (input != nullptr) (void)!write(in[1], input, std::strlen(input));
  close(in[1]);

  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool run_scenario(const std::string& cli, Scenario scenario) {
  const char* tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/.tmpXXXXXX";
  if (mkdtemp(home.data()) == nullptr) return false;
  bool ok = mkdir((home + "/.claude").c_str(), 0755) == 0 &&
            write_file(home + "/.claude/settings.json",
                       R"({"env":{"TAV":")" + cli + R"(","LIVE":")" + cli + R"( live"},"hooks":{}})") &&
            write_file(home + "/.claude/LIVE_AGENT_IDS.json", R"({"ids":[],"last_used":""})") &&
            mkdir((home + "/spt").c_str(), 0755) == 0;
  if (ok && scenario.message_file) {
    ok = write_file(home + "/msg.txt", "reminder from file\n");
    scenario.args.push_back(home + "/msg.txt");
  }
  Launched result;
  ok = ok && launch(cli, scenario.args, home, scenario.stdin_body, result);
  if (ok) {
    ok = scenario.expect_success
             ? result.status == 0 && result.err.find("NEW-ALARM-SCHEDULED") != std::string::npos
             : result.status != 0 && (result.err.find("MSYS-mangled") != std::string::npos ||
                                      result.err.find("NEW-ALARM-INVALID") != std::string::npos);
  }
  nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int at_once = 3;
  int cases = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--workers") == 0) {
      g_workers = true;
    } else if (std::strcmp(argv[i], "--at-once") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      at_once = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cases") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 0 &&
               std::atoi(argv[i + 1]) <= 3) {
      cases = std::atoi(argv[++i]);
    } else {
      std::fputs("usage: bench_bare_job [--workers] [--at-once N] [--cases 0..3]\n", stderr);
      return 2;
    }
  }
  const char* cli = std::getenv("BUILT_BIN_tav");
  if (cli == nullptr) {
    std::fputs("bare_job: set BUILT_BIN_tav to the CLI to launch\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const Scenario scenarios[] = {
      {{"new-alarm", "test-id", "+1h"}, "stdin reminder body", false, true},
      {{"new-alarm", "test-id", "+1h", "--message-file"}, nullptr, true, true},
      {{"new-alarm", "test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"}, nullptr, false, false},
  };
  bool passed[3] = {cases < 1, cases < 2, cases < 3};
  std::counting_semaphore<3> slots(at_once < 3 ? at_once : 3);
  std::vector<std::thread> threads;
  for (int i = 0; i < cases; ++i) {
    slots.acquire();
    threads.emplace_back([&, i] {
      passed[i] = run_scenario(cli, scenarios[i]);
      slots.release();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 3; ++i) {
    if (!passed[i]) {
      std::fprintf(stderr, "bare_job: scenario %d failed\n", i);
      return 1;
    }
  }
  return 0;
}
