// process: the command runner on POSIX (posix_spawn, pipes, one poll() loop on the launching thread).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

using process_os::pointers_to;
using process_os::program_path;

// How long the pipes of a launch that ran out of time get to close once its tree is ended, before we
// stop serving them: ending a tree closes its ends within milliseconds, so only a process outside the
// tree (one that left it: a new session, a daemon) makes the launch wait this long.
constexpr std::chrono::milliseconds kGiveUpGrace(500);

// Once giving up, what is already in an output pipe is still taken, up to 1 MiB (the most a pipe
// holds unless a privileged process grew it), so that a process that floods it cannot keep us.
constexpr int kChunksAfterGivingUp = 16;

constexpr std::size_t kChunk = 65536;

// poll()'s timeout for a wait of `left`: rounded up, so that a loop never wakes just before its
// deadline, and an hour at most, so that a saturated deadline converts to no overflowing wait.
int poll_timeout(std::chrono::steady_clock::duration left) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms, 3600 * 1000));
}

// The launch's ends of the child's three pipes, served by the launching thread alone: one poll() over
// them feeds the input and drains both outputs as each becomes ready, so the child never stalls on a
// full pipe while another is served (it may fill its error pipe before it reads any input), and no
// thread is started. Every end is non-blocking, so no read or write waits where the loop's deadline
// cannot reach it.
class PipeLoop {
 public:
  PipeLoop(Fd input, Fd output, Fd error, const std::optional<std::string>& bytes, ProcessOutput& into)
      : buffer_(new char[kChunk]) {
    ends_[0] = {std::move(input), nullptr};
    ends_[1] = {std::move(output), &into.stdout_bytes};
    ends_[2] = {std::move(error), &into.stderr_bytes};
    if (bytes) rest_ = *bytes;
    // A child given no input sees an empty, closed input.
    if (rest_.empty()) ends_[0].fd.reset();
  }

  // Serves the pipes until all three are closed (true), or until `until` passes (false). Fails when
  // poll itself fails.
  Result<bool> serve_until(std::optional<std::chrono::steady_clock::time_point> until) {
    for (;;) {
      pollfd fds[3];
      End* served[3];
      nfds_t count = 0;
      for (End& end : ends_) {
        if (end.fd.get() < 0) continue;
        fds[count] = {end.fd.get(), static_cast<short>(end.into ? POLLIN : POLLOUT), 0};
        served[count++] = &end;
      }
      if (count == 0) return true;
      int timeout = -1;
      if (until) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= *until) return false;
        timeout = poll_timeout(*until - now);
      }
      const int ready = ::poll(fds, count, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Error::from_os(errno, "poll");
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (served[i]->into) {
          read_some(*served[i]);
        } else {
          write_some(*served[i]);
        }
      }
    }
  }

  void close_all() {
    for (End& end : ends_) end.fd.reset();
  }

  // Stops serving: the input is closed, and each output gives what is already in its pipe, without
  // waiting for more. For ends that a process outside the child's tree holds open.
  void give_up() {
    ends_[0].fd.reset();
    for (End* end : {&ends_[1], &ends_[2]}) {
      for (int chunk = 0; chunk < kChunksAfterGivingUp && end->fd.get() >= 0; ++chunk) {
        if (!read_some(*end)) break;
      }
      end->fd.reset();
    }
  }

 private:
  struct End {
    Fd fd;
    std::string* into = nullptr;  // the output it is read into; none for the input
  };

  // Writes what the pipe takes now. A write refused for good (EPIPE: the child exited or closed its
  // input without reading everything, which is its right) closes the input like its end does.
  void write_some(End& end) {
    const ssize_t n = ::write(end.fd.get(), rest_.data(), rest_.size());
    if (n > 0) {
      rest_.remove_prefix(static_cast<std::size_t>(n));
      if (rest_.empty()) end.fd.reset();
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    } else {
      end.fd.reset();
    }
  }

  // Reads what the pipe holds now, up to a chunk; false when there was nothing (its end, or for now).
  // A read error leaves the stream empty, as it would be unknown where its bytes went missing.
  bool read_some(End& end) {
    const ssize_t n = ::read(end.fd.get(), buffer_.get(), kChunk);
    if (n > 0) {
      end.into->append(buffer_.get(), static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (n < 0) end.into->clear();
    end.fd.reset();
    return false;
  }

  End ends_[3];
  std::string_view rest_;             // the input still to write
  std::unique_ptr<char[]> buffer_;    // on the heap: a case thread's stack may be small
};

Status make_non_blocking(const Fd& fd) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Error::from_os(errno, "fcntl");
  return std::nullopt;
}

// A descriptor that becomes readable when the child ends, where the kernel has them (Linux 5.3 and
// later): a deadline on the child's end is then one poll. Opened right after the spawn, while the
// child is surely unreaped, so that it can never name a process that took over the pid.
Fd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return Fd();
#endif
}

// Waits until the child has ended, or until `deadline` (false then).
Result<bool> await_end_by(children::ChildId pid, const Fd& pidfd, std::chrono::steady_clock::time_point deadline) {
  if (pidfd.get() < 0) return children::await_end(pid, deadline);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    pollfd ended = {pidfd.get(), POLLIN, 0};
    const int ready = ::poll(&ended, 1, poll_timeout(deadline - now));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return children::await_end(pid, deadline);
  }
}

}  // namespace

Result<ProcessOutput> run_process(const LaunchSpec& spec) {
  Result<process_os::Prelude> prelude = process_os::prepare_launch(spec, process_os::inherited_environment());
  if (!prelude) return prelude.error();
  const auto deadline = prelude.value().deadline;
  // A child that exits without reading its input would otherwise kill us with SIGPIPE: a write to
  // its input then fails with EPIPE instead.
  ignore_broken_pipe_signal();

  auto made = process_os::make_pipes<Pipe>(make_pipe);
  if (!made) return made.error();
  Pipe& in = made.value()[0];
  Pipe& out = made.value()[1];
  Pipe& err = made.value()[2];
  // Our ends only: the child's ends are open files of their own, which stay blocking.
  for (const Fd* ours : {&in.write, &out.read, &err.read}) {
    if (Status status = make_non_blocking(*ours)) return *status;
  }

  std::vector<char*> argv = pointers_to(prelude.value().argv);
  std::vector<char*> envp = pointers_to(prelude.value().env);

  const std::string context = "posix_spawn \"" + spec.program + "\"" +
                              (spec.working_directory ? " in \"" + *spec.working_directory + "\"" : "");
  const Result<std::string> program = program_path(spec, prelude.value().env, context);
  if (!program) return program.error();
  process_os::SpawnSetup setup;
  int rc = ::posix_spawn_file_actions_init(&setup.actions);
  if (rc != 0) return Error::from_os(rc, context);
  setup.has_actions = true;
  // dup2 onto 0/1/2 clears close-on-exec on the copies; every other descriptor of ours stays
  // closed in the child.
  if ((rc = ::posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), 0)) != 0 ||
      (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), 1)) != 0 ||
      (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), 2)) != 0) {
    return Error::from_os(rc, context);
  }
  // Changed in the child only: the parent's directory is shared by every case's thread.
  if (spec.working_directory &&
      (rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_directory->c_str())) != 0) {
    return Error::from_os(rc, context);
  }
  // A process group of the child's own, which its descendants inherit: ending the launch ends the
  // whole tree (a forking wrapper, a script that does not exec), and a signal sent to our group (a
  // terminal's Ctrl-C, `kill -TERM -PGID`) reaches us alone, so ending the children stays our work.
  // Its standard streams are pipes, so leaving the terminal's foreground group costs nothing.
  if (Status status = process_os::init_spawn_attributes(setup, POSIX_SPAWN_SETPGROUP, context)) return *status;

  // glibc reports a failed exec as the return value, so a missing program is an error here rather
  // than an exit status of 127.
  // Tracked, so that the process's shutdown ends the child if it is still running then.
  Fd pidfd;
  auto spawned = children::create_tracked([&]() -> Result<children::Child> {
    pid_t created = 0;
    const int spawn_rc =
        ::posix_spawn(&created, program.value().c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (spawn_rc != 0) return Error::from_os(spawn_rc, context);
    pidfd = open_pidfd(created);
    return children::Child{created, created};
  });
  if (!spawned) return spawned.error();
  const children::ChildId pid = spawned.value();

  // Our copies of the child's ends must go, or we never see the end of its output.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  ProcessOutput output;
  Status failure;
  {
    PipeLoop loop(std::move(in.write), std::move(out.read), std::move(err.read), spec.stdin_bytes, output);
    try {
      // The output closes when the whole tree has let go of it, usually as the child ends; the child
      // may also live on after closing it. Either way a deadline ends the tree.
      Result<bool> served = loop.serve_until(deadline);
      bool in_time = served.ok() && served.value();
      if (served && in_time && deadline) {
        Result<bool> ended = await_end_by(pid, pidfd, *deadline);
        in_time = !ended || ended.value();
      }
      if (!in_time) {
        children::end_tree(pid);
        if (served) output.timed_out = true;
        // The ended tree lets go of the pipes at once; a process that left it may hold them for ever.
        bool closed = false;
        if (served) {
          Result<bool> late = loop.serve_until(std::chrono::steady_clock::now() + kGiveUpGrace);
          closed = late.ok() && late.value();
        }
        if (!closed) loop.give_up();
      }
      if (!served) failure = served.error();
    } catch (const std::bad_alloc&) {
      // An output too large to keep: the launch fails, but its child is still ended and reaped.
      children::end_tree(pid);
      loop.close_all();
      failure = Error::custom(ErrorKind::out_of_memory, "an output does not fit in memory",
                              "exchange data with \"" + spec.program + "\"");
    }
  }
  Status wait_error;
  if (Result<bool> ended = children::await_end(pid, std::nullopt); !ended) wait_error = ended.error();
  // Also after a failed wait, so that the child leaves the registry and its tree is ended.
  Result<int> status = children::finish_tracked(pid);
  if (failure) return *failure;
  if (wait_error) return *wait_error;
  if (!status) return status.error();
  if (WIFEXITED(status.value())) {
    output.code = static_cast<std::uint32_t>(WEXITSTATUS(status.value()));
  } else if (WIFSIGNALED(status.value())) {
    output.signal = WTERMSIG(status.value());
  }
  // A termination request sent to the children as well as to us (a signal to a group they share)
  // may end one of them before our watcher has taken the request: that ending is the request's, not
  // the child's, and must not be reported as a failure of its own.
  if (!output.timed_out) settle_child_ending(output.signal, output.code);
  return output;
}

std::string signal_name(int signal) {
  const char* abbrev = ::sigabbrev_np(signal);
  if (abbrev == nullptr) return {};
  return std::string("SIG") + abbrev;
}

}  // namespace platform
