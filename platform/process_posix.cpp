// process: the command runner on POSIX (posix_spawn, pipes, one thread per stream).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/children.hpp"
#include "platform/posix.hpp"
#include "platform/process.hpp"
#include "platform/process_os.hpp"
#include "platform/shutdown.hpp"
#include "platform/spawn_posix.hpp"
#include "platform/stdio.hpp"

namespace platform {
namespace {

using posix::Fd;

struct Pipe {
  Fd read;
  Fd write;
};

// Moves a descriptor above 0..2. When our own standard streams are closed, pipe2 can hand out 0, 1
// or 2, and the child's dup2 onto 0/1/2 would then overwrite one of its other pipe ends.
Status lift_above_std(Fd& fd) {
  if (fd.get() > STDERR_FILENO) return std::nullopt;
  const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (lifted < 0) return Error::from_os(errno, "fcntl");
  fd = Fd(lifted);
  return std::nullopt;
}

// Close-on-exec from birth: a child spawned by another thread between pipe creation and our own
// spawn must not inherit our ends, or our readers would never see end of file.
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error::from_os(errno, "pipe2");
  Pipe pipe{Fd(fds[0]), Fd(fds[1])};
  if (Status status = lift_above_std(pipe.read)) return *status;
  if (Status status = lift_above_std(pipe.write)) return *status;
  return pipe;
}

using process_os::child_environment;
using process_os::pointers_to;
using process_os::program_path;

// Spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool has_actions = false;
  bool has_attr = false;
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (has_actions) ::posix_spawn_file_actions_destroy(&actions);
    if (has_attr) ::posix_spawnattr_destroy(&attr);
  }
};

// A pipe whose write end we close to make the pipe workers of one launch give up: its read end then
// reads as ready in every poll for good, however many workers look and whenever they look.
struct GiveUpSignal {
  Pipe pipe;
};

// Waits until `fd` is ready for `events` or the workers are to give up: true for giving up, also
// when `fd` is ready as well.
bool wait_or_give_up(int fd, short events, const GiveUpSignal& give_up) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {give_up.pipe.read.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // A poll that fails (out of memory) counts as ready: the read or write that follows reports it.
    if (ready < 0) return false;
    if (fds[1].revents != 0) return true;
    if (fds[0].revents != 0) return false;
  }
}

// Our write end is non-blocking, so that a write never blocks where giving up cannot reach it.
void write_all_ignoring_errors(int fd, const std::string& bytes, const GiveUpSignal& give_up) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (wait_or_give_up(fd, POLLOUT, give_up)) return;
    } else {
      // EPIPE: the child exited or closed its input without reading everything; that is its right.
      return;
    }
  }
}

// Once giving up, what is already in the pipe is still taken, up to 1 MiB (the most a pipe holds
// unless a privileged process grew it), so that a process that floods it cannot keep us.
constexpr int kChunksAfterGivingUp = 16;

void read_to_end(int fd, std::string& out, const GiveUpSignal& give_up) {
  char chunk[65536];
  int chunks_left = kChunksAfterGivingUp;
  for (;;) {
    if (wait_or_give_up(fd, POLLIN, give_up)) {
      pollfd ready = {fd, POLLIN, 0};
      if (chunks_left-- == 0 || ::poll(&ready, 1, 0) <= 0) return;
    }
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return;
    } else if (errno != EINTR) {
      out.clear();
      return;
    }
  }
}

}  // namespace

Result<ProcessOutput> run_process(const LaunchSpec& spec) {
  if (Status refused = process_os::check_launch(spec)) return *refused;
  // A child that exits without reading its input would otherwise kill us with SIGPIPE.
  ignore_broken_pipe_signal();
  // The limit counts from the start of the launch, the child's creation included.
  const auto deadline = process_os::deadline_of(spec, std::chrono::steady_clock::now());
  if (!deadline) return deadline.error();

  auto in = make_pipe();
  if (!in) return in.error();
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();
  // Our end only: the child's read end is an open file of its own, which stays blocking.
  if (::fcntl(in.value().write.get(), F_SETFL, ::fcntl(in.value().write.get(), F_GETFL) | O_NONBLOCK) != 0) {
    return Error::from_os(errno, "fcntl");
  }
  auto give_up_pipe = make_pipe();
  if (!give_up_pipe) return give_up_pipe.error();
  GiveUpSignal give_up{std::move(give_up_pipe.value())};

  std::vector<std::string> argv_texts;
  argv_texts.reserve(spec.args.size() + 1);
  argv_texts.push_back(spec.program);
  argv_texts.insert(argv_texts.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<std::string> env_texts = child_environment(spec);
  std::vector<char*> envp = pointers_to(env_texts);

  const std::string context = "posix_spawn \"" + spec.program + "\"" +
                              (spec.working_directory ? " in \"" + *spec.working_directory + "\"" : "");
  const Result<std::string> program = program_path(spec, env_texts, context);
  if (!program) return program.error();
  SpawnSetup setup;
  int rc = ::posix_spawn_file_actions_init(&setup.actions);
  if (rc != 0) return Error::from_os(rc, context);
  setup.has_actions = true;
  // dup2 onto 0/1/2 clears close-on-exec on the copies; every other descriptor of ours stays
  // closed in the child.
  if ((rc = ::posix_spawn_file_actions_adddup2(&setup.actions, in.value().read.get(), 0)) != 0 ||
      (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, out.value().write.get(), 1)) != 0 ||
      (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, err.value().write.get(), 2)) != 0) {
    return Error::from_os(rc, context);
  }
  // Changed in the child only: the parent's directory is shared by every case's thread.
  if (spec.working_directory &&
      (rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_directory->c_str())) != 0) {
    return Error::from_os(rc, context);
  }
  rc = ::posix_spawnattr_init(&setup.attr);
  if (rc != 0) return Error::from_os(rc, context);
  setup.has_attr = true;
  // An ignored signal stays ignored across exec; the child must get SIGPIPE's default back even
  // though we ignore it ourselves.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // The signals our termination watcher takes are blocked in every thread of ours; the child must
  // not inherit that, or Ctrl-C and SIGTERM would no longer reach it.
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (int signal : watched_signals()) sigdelset(&mask, signal);
  if ((rc = ::posix_spawnattr_setsigdefault(&setup.attr, &defaults)) != 0 ||
      (rc = ::posix_spawnattr_setsigmask(&setup.attr, &mask)) != 0 ||
      // A process group of the child's own, which its descendants inherit: ending the launch ends the
      // whole tree (a forking wrapper, a script that does not exec), and a signal sent to our group
      // (a terminal's Ctrl-C, `kill -TERM -PGID`) reaches us alone, so ending the children stays our
      // work. Its standard streams are pipes, so leaving the terminal's foreground group costs nothing.
      (rc = ::posix_spawnattr_setpgroup(&setup.attr, 0)) != 0 ||
      (rc = ::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETPGROUP)) != 0) {
    return Error::from_os(rc, context);
  }

  // glibc reports a failed exec as the return value, so a missing program is an error here rather
  // than an exit status of 127.
  // Tracked, so that the process's shutdown ends the child if it is still running then.
  auto spawned = children::create_tracked([&]() -> Result<children::Child> {
    pid_t created = 0;
    const int spawn_rc =
        ::posix_spawn(&created, program.value().c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (spawn_rc != 0) return Error::from_os(spawn_rc, context);
    return children::Child{created, created};
  });
  if (!spawned) return spawned.error();
  const children::ChildId pid = spawned.value();

  // Our copies of the child's ends must go, or the readers never see end of file.
  in.value().read.reset();
  out.value().write.reset();
  err.value().write.reset();
  Fd stdin_writer = std::move(in.value().write);
  Fd stdout_reader = std::move(out.value().read);
  Fd stderr_reader = std::move(err.value().read);

  process_os::ChildPipes pipes = process_os::pipes_over(
      stdin_writer, stdout_reader, stderr_reader,
      [&give_up](int fd, const std::string& bytes) { write_all_ignoring_errors(fd, bytes, give_up); },
      [&give_up](int fd, std::string& out) { read_to_end(fd, out, give_up); },
      [&give_up] { give_up.pipe.write.reset(); });
  process_os::ChildControl control;
  control.await_end = [pid](std::optional<std::chrono::steady_clock::time_point> deadline) {
    return children::await_end(pid, deadline);
  };
  control.end_tree = [pid] { children::end_tree(pid); };
  control.finish = [pid](ProcessOutput& output) -> Status {
    Result<int> status = children::finish_tracked(pid);
    if (!status) return status.error();
    const int raw = status.value();
    if (WIFEXITED(raw)) {
      output.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    } else if (WIFSIGNALED(raw)) {
      output.signal = WTERMSIG(raw);
    }
    return std::nullopt;
  };
  auto output = process_os::exchange_with_child(pipes, spec.stdin_bytes, control, spec.program, deadline.value());
  // A termination request sent to the children as well as to us (a signal to a group they share)
  // may end one of them before our watcher has taken the request: that ending is the request's, not
  // the child's, and must not be reported as a failure of its own.
  if (output && !output.value().timed_out) settle_child_ending(output.value().signal, output.value().code);
  return output;
}

std::string signal_name(int signal) {
  const char* abbrev = ::sigabbrev_np(signal);
  if (abbrev == nullptr) return {};
  return std::string("SIG") + abbrev;
}

}  // namespace platform
