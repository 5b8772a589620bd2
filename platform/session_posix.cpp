// session: a child we talk to on POSIX, over pipes or a pseudo-terminal, driven by one poll loop on
// the calling thread.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/children.hpp"
#include "platform/posix.hpp"
#include "platform/process_os.hpp"
#include "platform/session.hpp"
#include "platform/shutdown.hpp"
#include "platform/spawn_posix.hpp"
#include "platform/stdio.hpp"

namespace platform {
namespace {

using posix::Fd;
using Clock = std::chrono::steady_clock;

// How long the outputs of a tree ended by the time limit get to close before we stop reading them:
// only a process that left the tree (a new session, a daemon) holds them longer.
constexpr std::chrono::milliseconds kSessionGiveUpGrace(500);

// Close-on-exec from birth and above 0..2 (with our standard streams closed, a new descriptor could
// be 0, 1 or 2, and the child's dup2 onto them would overwrite another of its ends).
Result<Fd> lifted(int raw, const char* call) {
  if (raw < 0) return Error::from_os(errno, call);
  Fd fd(raw);
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return Error::from_os(errno, "fcntl");
  return Fd(moved);
}

struct SessionPipe {
  Fd read;
  Fd write;
};

Result<SessionPipe> session_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error::from_os(errno, "pipe2");
  Fd read(fds[0]);
  Fd write(fds[1]);
  auto r = lifted(read.release(), "pipe2");
  if (!r) return r.error();
  auto w = lifted(write.release(), "pipe2");
  if (!w) return w.error();
  return SessionPipe{std::move(r.value()), std::move(w.value())};
}

Status set_nonblocking(int fd) {
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return Error::from_os(errno, "fcntl");
  return std::nullopt;
}

// The master of a new pseudo-terminal of `size`, the path of its subsidiary end, that end opened by
// us (so that the terminal exists until the child has opened it) and its end-of-file character.
struct Terminal {
  Fd master;
  Fd subsidiary;
  std::string path;
  char eof = '\x04';
};

Result<Terminal> open_terminal(TerminalSize size) {
  Terminal terminal;
  auto master = lifted(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
  if (!master) return master.error();
  terminal.master = std::move(master.value());
  if (::grantpt(terminal.master.get()) != 0) return Error::from_os(errno, "grantpt");
  if (::unlockpt(terminal.master.get()) != 0) return Error::from_os(errno, "unlockpt");
  char name[256];
  if (const int rc = ::ptsname_r(terminal.master.get(), name, sizeof name); rc != 0) {
    return Error::from_os(rc, "ptsname_r");
  }
  terminal.path = name;
  auto subsidiary = lifted(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC), "open");
  if (!subsidiary) return subsidiary.error();
  terminal.subsidiary = std::move(subsidiary.value());
  winsize window = {};
  window.ws_col = size.columns;
  window.ws_row = size.rows;
  if (::ioctl(terminal.subsidiary.get(), TIOCSWINSZ, &window) != 0) return Error::from_os(errno, "ioctl TIOCSWINSZ");
  termios modes = {};
  if (::tcgetattr(terminal.subsidiary.get(), &modes) == 0 && modes.c_cc[VEOF] != 0) {
    terminal.eof = static_cast<char>(modes.c_cc[VEOF]);
  }
  return terminal;
}

class PosixSession final : public Session {
 public:
  PosixSession(children::ChildId pid, bool terminal, Fd input, Fd output, Fd error, char eof,
               std::optional<Clock::time_point> limit)
      : pid_(pid),
        terminal_(terminal),
        input_(std::move(input)),
        output_(std::move(output)),
        error_(std::move(error)),
        eof_(eof),
        limit_(limit) {}

  ~PosixSession() override {
    if (finished_) return;
    // Dropped before its end (a failed check, an early return): nothing of the tree outlives it.
    children::end_tree(pid_);
    (void)children::finish_tracked(pid_);
  }

  Result<SessionProgress> wait_for_output(std::optional<Clock::time_point> deadline) override {
    for (;;) {
      if (output_.get() < 0 && error_.get() < 0) return SessionProgress::ended;
      if (limit_passed()) {
        time_out();
        return SessionProgress::deadline;
      }
      const auto until = earlier(deadline, limit_);
      Result<bool> got = poll_once(until);
      if (!got) return got.error();
      if (got.value()) return SessionProgress::output;
      if (deadline && Clock::now() >= *deadline) return SessionProgress::deadline;
    }
  }

  Status send(std::string_view bytes) override {
    if (finished_) return Error::custom(ErrorKind::invalid_input, "the program has ended", "send input");
    if (input_closing_) return Error::custom(ErrorKind::invalid_input, "the input was closed", "send input");
    pending_.append(bytes);
    if (!bytes.empty()) line_open_ = bytes.back() != '\n';
    Result<bool> written = poll_once(Clock::now());
    if (!written) return written.error();
    return std::nullopt;
  }

  void close_input() override {
    if (input_closing_) return;
    input_closing_ = true;
    if (terminal_) {
      // A first end-of-file character after an unfinished line only passes that line on.
      if (line_open_) pending_ += eof_;
      pending_ += eof_;
    }
    (void)poll_once(Clock::now());
  }

  Result<std::optional<ProcessOutput>> wait_for_end(std::optional<Clock::time_point> deadline) override {
    if (result_) return result_;
    close_input();
    for (;;) {
      Result<SessionProgress> progress = wait_for_output(deadline);
      if (!progress) return progress.error();
      if (progress.value() == SessionProgress::ended) break;
      if (progress.value() == SessionProgress::deadline) {
        if (timed_out_) break;
        return std::optional<ProcessOutput>();
      }
    }
    // The outputs are closed; the child may still live on (it closed them itself).
    for (;;) {
      Result<bool> ended = children::await_end(pid_, timed_out_ ? std::nullopt : earlier(deadline, limit_));
      if (!ended) return ended.error();
      if (ended.value()) break;
      if (!limit_passed()) return std::optional<ProcessOutput>();
      time_out();
    }
    finished_ = true;
    Result<int> status = children::finish_tracked(pid_);
    if (!status) return status.error();
    ProcessOutput result;
    const int raw = status.value();
    if (WIFEXITED(raw)) result.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
    result.timed_out = timed_out_;
    result.stdout_bytes = output_bytes_;
    result.stderr_bytes = error_bytes_;
    // A termination request sent to the child as well as to us: its ending is the request's.
    if (!timed_out_) settle_child_ending(result.signal, result.code);
    result_ = std::move(result);
    return result_;
  }

  void stop() override {
    if (!finished_) children::end_tree(pid_);
  }

  const std::string& output() const override { return output_bytes_; }
  const std::string& error_output() const override { return error_bytes_; }
  bool timed_out() const override { return timed_out_; }

 private:
  static std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                                  std::optional<Clock::time_point> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
  }

  bool limit_passed() const { return !timed_out_ && limit_ && Clock::now() >= *limit_; }

  // Ends the tree at the time limit and takes what it wrote before: the ended tree lets go of the
  // outputs at once; a process that left it may hold them for ever, so after a grace we stop reading.
  void time_out() {
    timed_out_ = true;
    children::end_tree(pid_);
    pending_.clear();
    const auto grace = Clock::now() + kSessionGiveUpGrace;
    while ((output_.get() >= 0 || error_.get() >= 0) && Clock::now() < grace) {
      if (!poll_once(grace)) break;
    }
    output_.reset();
    error_.reset();
    input_.reset();
  }

  // The descriptor we write the child's input to: the pipe, or the terminal's master.
  int input_fd() const { return terminal_ ? output_.get() : input_.get(); }

  // One round: waits until a descriptor is ready or `until` (absent: for ever), then reads what
  // arrived and writes what is pending. True when output arrived.
  Result<bool> poll_once(std::optional<Clock::time_point> until) {
    pollfd fds[3];
    nfds_t count = 0;
    int out_slot = -1, err_slot = -1, in_slot = -1;
    const bool want_write = !pending_.empty() && input_fd() >= 0;
    if (output_.get() >= 0) {
      out_slot = static_cast<int>(count);
      fds[count++] = {output_.get(), static_cast<short>(POLLIN | (terminal_ && want_write ? POLLOUT : 0)), 0};
    }
    if (error_.get() >= 0) {
      err_slot = static_cast<int>(count);
      fds[count++] = {error_.get(), POLLIN, 0};
    }
    if (!terminal_ && want_write) {
      in_slot = static_cast<int>(count);
      fds[count++] = {input_.get(), POLLOUT, 0};
    }
    if (terminal_ && want_write) in_slot = out_slot;
    if (count == 0) return false;
    int timeout = -1;
    if (until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) return false;
      return Error::from_os(errno, "poll");
    }
    bool got = false;
    if (in_slot >= 0 && (fds[in_slot].revents & (POLLOUT | POLLERR)) != 0) write_pending();
    if (out_slot >= 0 && (fds[out_slot].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      got = read_into(output_, output_bytes_) || got;
    }
    if (err_slot >= 0 && (fds[err_slot].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      got = read_into(error_, error_bytes_) || got;
    }
    if (!terminal_ && input_closing_ && pending_.empty()) input_.reset();
    return got;
  }

  // Reads once from `fd`; true when bytes arrived. The end of the stream (or, on a terminal, EIO
  // once every subsidiary descriptor is closed) closes it.
  bool read_into(Fd& fd, std::string& out) {
    char chunk[65536];
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    fd.reset();
    // No one reads what we would write to a terminal that is gone.
    if (terminal_ && &fd == &output_) pending_.clear();
    return false;
  }

  // Writes what the child takes now; a reader gone (EPIPE, EIO) drops the rest, as a launch does.
  void write_pending() {
    const int fd = input_fd();
    while (!pending_.empty() && fd >= 0) {
      const ssize_t n = ::write(fd, pending_.data(), pending_.size());
      if (n > 0) {
        pending_.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;
      } else {
        pending_.clear();
        if (!terminal_) input_.reset();
        return;
      }
    }
  }

  children::ChildId pid_;
  bool terminal_;
  Fd input_;   // pipes: our end of the child's input
  Fd output_;  // pipes: its standard output; terminal: the master, read and written
  Fd error_;   // pipes: its standard error
  char eof_;
  std::optional<Clock::time_point> limit_;
  std::string pending_;
  bool input_closing_ = false;
  bool line_open_ = false;
  std::string output_bytes_;
  std::string error_bytes_;
  bool timed_out_ = false;
  bool finished_ = false;
  std::optional<ProcessOutput> result_;
};

}  // namespace

Result<std::unique_ptr<Session>> Session::start(const LaunchSpec& spec, std::optional<TerminalSize> terminal_size) {
  if (terminal_size && (terminal_size->columns == 0 || terminal_size->rows == 0)) {
    return Error::custom(ErrorKind::invalid_input, "a terminal needs at least one column and one row",
                         "launch \"" + spec.program + "\"");
  }
  // A child that exits without reading its input would otherwise kill us with SIGPIPE.
  ignore_broken_pipe_signal();
  Result<process_os::Prelude> prelude = process_os::prepare_launch(spec, process_os::inherited_environment());
  if (!prelude) return prelude.error();
  const std::optional<Clock::time_point> limit = prelude.value().deadline;
  std::vector<char*> argv = process_os::pointers_to(prelude.value().argv);
  std::vector<std::string>& env_texts = prelude.value().env;
  std::vector<char*> envp = process_os::pointers_to(env_texts);
  const std::string context = "posix_spawn \"" + spec.program + "\"" +
                              (spec.working_directory ? " in \"" + *spec.working_directory + "\"" : "");
  const Result<std::string> program = process_os::program_path(spec, env_texts, context);
  if (!program) return program.error();

  Terminal term;
  SessionPipe in, out, err;
  if (terminal_size) {
    auto opened = open_terminal(*terminal_size);
    if (!opened) return opened.error();
    term = std::move(opened.value());
    if (Status status = set_nonblocking(term.master.get())) return *status;
  } else {
    auto i = session_pipe();
    if (!i) return i.error();
    auto o = session_pipe();
    if (!o) return o.error();
    auto e = session_pipe();
    if (!e) return e.error();
    in = std::move(i.value());
    out = std::move(o.value());
    err = std::move(e.value());
    // Our end only: the child's read end is an open file of its own, which stays blocking.
    if (Status status = set_nonblocking(in.write.get())) return *status;
  }

  process_os::SpawnSetup setup;
  int rc = ::posix_spawn_file_actions_init(&setup.actions);
  if (rc != 0) return Error::from_os(rc, context);
  setup.has_actions = true;
  if (terminal_size) {
    // Opened after the child's setsid and without O_NOCTTY, the subsidiary end becomes the new
    // session's controlling terminal, so the child can open /dev/tty and gets the terminal's signals.
    if ((rc = ::posix_spawn_file_actions_addopen(&setup.actions, 0, term.path.c_str(), O_RDWR, 0)) != 0 ||
        (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, 0, 1)) != 0 ||
        (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, 0, 2)) != 0) {
      return Error::from_os(rc, context);
    }
  } else if ((rc = ::posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), 0)) != 0 ||
             (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), 1)) != 0 ||
             (rc = ::posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), 2)) != 0) {
    return Error::from_os(rc, context);
  }
  if (spec.working_directory &&
      (rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_directory->c_str())) != 0) {
    return Error::from_os(rc, context);
  }
  // A session of the child's own is also a process group of its own, whose id is the child's pid:
  // the tree ends as every launch's does, and a terminal needs a session to be controlling.
  if (Status status = process_os::init_spawn_attributes(setup, POSIX_SPAWN_SETSID, context)) return *status;

  auto spawned = children::create_tracked([&]() -> Result<children::Child> {
    pid_t created = 0;
    const int spawn_rc =
        ::posix_spawn(&created, program.value().c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (spawn_rc != 0) return Error::from_os(spawn_rc, context);
    return children::Child{created, created};
  });
  if (!spawned) return spawned.error();

  // The child has its ends (glibc returns once it has executed its program); ours must go, or the
  // end of its output would never show.
  std::unique_ptr<PosixSession> session;
  if (terminal_size) {
    term.subsidiary.reset();
    session = std::make_unique<PosixSession>(spawned.value(), true, Fd(), std::move(term.master), Fd(), term.eof,
                                              limit);
  } else {
    in.read.reset();
    out.write.reset();
    err.write.reset();
    session = std::make_unique<PosixSession>(spawned.value(), false, std::move(in.write), std::move(out.read),
                                              std::move(err.read), '\x04', limit);
  }
  if (spec.stdin_bytes) (void)session->send(*spec.stdin_bytes);
  return std::unique_ptr<Session>(std::move(session));
}

}  // namespace platform
