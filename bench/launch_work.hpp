#pragma once
// One case of the launch benchmark done without a harness, in as few system calls as it takes: a
// home made with mkdtemp and seeded with one file, the CLI started with posix_spawn on three pipes
// with HOME pointing at the home, its input fed and both outputs drained in one poll() loop, the
// child reaped, and the home's file and the home removed.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace launch_bench {

// The CLI the cases launch: SEED_CLI, or empty.
inline std::string cli_from_environment() {
  const char* cli = std::getenv("SEED_CLI");
  return cli == nullptr ? std::string() : std::string(cli);
}

// A new directory under TMPDIR (or /tmp), removed with its seed file when the owner goes; `path` is
// empty when it could not be made.
struct Home {
  std::string path;

  Home() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/launch-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) path.clear();
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  ~Home() {
    if (path.empty()) return;
    unlink((path + "/seed.txt").c_str());
    rmdir(path.c_str());
  }

  bool seed(std::string_view bytes) const {
    const int fd = open((path + "/seed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
  }
};

// A started child and our ends of its three pipes (-1 once closed).
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts `cli` with this process's environment but HOME=`home`.
inline bool start(const std::string& cli, const std::string& home, Child& child) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return false;
  }
  std::string home_entry = "HOME=" + home;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "HOME=", 5) != 0) envp.push_back(*e);
  }
  envp.push_back(home_entry.data());
  envp.push_back(nullptr);
  std::string program = cli;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const int rc = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    return false;
  }
  child.in = in[1];
  child.out = out[0];
  child.err = err[0];
  return true;
}

// Appends what is left of `fd` to `sink`, then closes it.
inline void read_all(int fd, std::string& sink) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
}

// Writes `input` to the child and reads both its outputs to their ends, in one poll() loop; closes
// our three ends.
inline bool exchange_polling(Child& child, std::string_view input, std::string& out, std::string& err) {
  if (input.empty()) {
    close(child.in);
    child.in = -1;
  } else if (fcntl(child.in, F_SETFL, O_NONBLOCK) != 0) {
    return false;
  }
  pollfd fds[3] = {{child.in, POLLOUT, 0}, {child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* sinks[3] = {nullptr, &out, &err};
  int open_count = (child.in >= 0) + 2;
  char buffer[4096];
  bool ok = true;
  while (open_count > 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      bool done = false;
      if (i == 0) {
        const ssize_t n = (fds[i].revents & POLLOUT) != 0 ? write(fds[i].fd, input.data(), input.size()) : -1;
        if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
        // A child that stopped reading leaves its input unread: that is its business.
        done = input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR);
      } else {
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) sinks[i]->append(buffer, static_cast<std::size_t>(n));
        done = n == 0 || (n < 0 && errno != EINTR);
      }
      if (done) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  child.in = child.out = child.err = -1;
  return ok;
}

// Reaps the child: its exit code, or -1 when it did not exit (or could not be waited for).
inline int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace launch_bench
