// session: a child we talk to, on Windows, over pipes. Each output is read by a thread of its own
// and the input is written by another, so no call of the driving thread blocks on a pipe: it waits
// for what they bring, with a deadline. A pseudo-console is not driven: a start on a terminal is
// refused, before anything is created, with an error that says what is missing.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/children.hpp"
#include "platform/process_os.hpp"
#include "platform/process_workers.hpp"
#include "platform/session.hpp"
#include "platform/shutdown.hpp"
#include "platform/spawn_win32.hpp"
#include "platform/thread.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

using win32::Handle;
using Clock = std::chrono::steady_clock;

// A reader keeps a 64 KiB chunk on its stack; the process's stack limit plays no part.
constexpr std::size_t kSessionThreadStack = 256 * 1024;
// How long the outputs of a tree ended by the time limit get to close before their reads are
// cancelled: only a process outside the tree holding a copy of a pipe handle takes longer.
constexpr std::chrono::milliseconds kSessionGiveUpGrace(500);

std::intptr_t pipe_key(HANDLE pipe) { return reinterpret_cast<std::intptr_t>(pipe); }

std::optional<Clock::time_point> earlier_of(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

class Win32Session final : public Session {
 public:
  Win32Session(process_os::SpawnedChild child, std::optional<Clock::time_point> limit)
      : id_(child.id), process_(std::move(child.process)), limit_(limit) {}

  ~Win32Session() override {
    if (!finished_) children::end_tree(id_);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    // A process outside the tree may hold a copy of a pipe handle: its calls are cancelled.
    calls_.give_up([](std::intptr_t end) { ::CancelIoEx(reinterpret_cast<HANDLE>(end), nullptr); });
    for (Thread* thread : {&writer_, &out_reader_, &err_reader_}) {
      if (thread->joinable()) (void)thread->join();
    }
    if (!finished_) (void)children::finish_tracked(id_);
  }

  // Starts the threads over our ends of the child's pipes.
  Status start_threads(Handle input, Handle output, Handle error) {
    input_ = std::move(input);
    output_ = std::move(output);
    error_ = std::move(error);
    auto writer = spawn_thread(std::string(), kSessionThreadStack, [this] { write_loop(); });
    if (!writer) return writer.error();
    writer_ = std::move(writer.value());
    auto out = spawn_thread(std::string(), kSessionThreadStack, [this] { read_loop(output_.get(), 0); });
    if (!out) return out.error();
    out_reader_ = std::move(out.value());
    auto err = spawn_thread(std::string(), kSessionThreadStack, [this] { read_loop(error_.get(), 1); });
    if (!err) return err.error();
    err_reader_ = std::move(err.value());
    return std::nullopt;
  }

  Result<SessionProgress> wait_for_output(std::optional<Clock::time_point> deadline) override {
    for (;;) {
      std::unique_lock lock(mutex_);
      if (take_incoming()) return SessionProgress::output;
      if (!open_[0] && !open_[1]) return SessionProgress::ended;
      if (!timed_out_ && limit_ && Clock::now() >= *limit_) {
        lock.unlock();
        time_out();
        return SessionProgress::deadline;
      }
      const std::optional<Clock::time_point> until = earlier_of(deadline, timed_out_ ? std::nullopt : limit_);
      if (deadline && Clock::now() >= *deadline) return SessionProgress::deadline;
      const auto ready = [this] { return !incoming_[0].empty() || !incoming_[1].empty() || (!open_[0] && !open_[1]); };
      if (!until) {
        changed_.wait(lock, ready);
      } else {
        // In slices: some standard libraries wait on another clock, where a far deadline overflows.
        const auto slice = std::min<Clock::time_point>(*until, Clock::now() + std::chrono::hours(1));
        changed_.wait_until(lock, slice, ready);
      }
    }
  }

  Status send(std::string_view bytes) override {
    if (finished_) return Error::custom(ErrorKind::invalid_input, "the program has ended", "send input");
    std::lock_guard lock(mutex_);
    if (closing_) return Error::custom(ErrorKind::invalid_input, "the input was closed", "send input");
    // A child gone before reading: the bytes are dropped, as a launch's input is.
    if (!broken_) pending_.append(bytes);
    changed_.notify_all();
    return std::nullopt;
  }

  void close_input() override {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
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
    for (;;) {
      Result<bool> ended = children::await_end(id_, timed_out_ ? std::nullopt : earlier_of(deadline, limit_));
      if (!ended) return ended.error();
      if (ended.value()) break;
      if (!limit_ || Clock::now() < *limit_) return std::optional<ProcessOutput>();
      time_out();
    }
    finished_ = true;
    if (Result<int> finished = children::finish_tracked(id_); !finished) return finished.error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return win32::last_error("GetExitCodeProcess");
    ProcessOutput result;
    result.code = code;
    result.timed_out = timed_out_;
    result.stdout_bytes = output_bytes_;
    result.stderr_bytes = error_bytes_;
    // Ctrl-C on a console we share with the child may end it a moment before our handler runs.
    if (!timed_out_) settle_child_ending(std::nullopt, code);
    result_ = std::move(result);
    return result_;
  }

  void stop() override {
    if (!finished_) children::end_tree(id_);
  }

  const std::string& output() const override { return output_bytes_; }
  const std::string& error_output() const override { return error_bytes_; }
  bool timed_out() const override { return timed_out_; }

 private:
  // Moves what the readers brought into the outputs; true when there was any. Under the lock.
  bool take_incoming() {
    const bool got = !incoming_[0].empty() || !incoming_[1].empty();
    output_bytes_ += incoming_[0];
    error_bytes_ += incoming_[1];
    incoming_[0].clear();
    incoming_[1].clear();
    return got;
  }

  // Ends the tree at the time limit; the outputs get a grace to close, then their reads are cancelled.
  void time_out() {
    timed_out_ = true;
    children::end_tree(id_);
    std::unique_lock lock(mutex_);
    pending_.clear();
    changed_.wait_until(lock, Clock::now() + kSessionGiveUpGrace, [this] { return !open_[0] && !open_[1]; });
    const bool still_open = open_[0] || open_[1];
    lock.unlock();
    if (still_open) {
      calls_.give_up([](std::intptr_t end) { ::CancelIoEx(reinterpret_cast<HANDLE>(end), nullptr); });
      lock.lock();
      changed_.wait(lock, [this] { return !open_[0] && !open_[1]; });
    }
  }

  void read_loop(HANDLE pipe, int which) {
    char chunk[65536];
    for (;;) {
      DWORD n = 0;
      if (!calls_.enter(pipe_key(pipe))) break;
      const BOOL read = ::ReadFile(pipe, chunk, sizeof chunk, &n, nullptr);
      calls_.leave(pipe_key(pipe));
      // The writer's end closing (ERROR_BROKEN_PIPE) is the end of the stream; a cancelled read, giving up.
      if (!read || n == 0) break;
      {
        std::lock_guard lock(mutex_);
        incoming_[which].append(chunk, n);
      }
      changed_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      open_[which] = false;
    }
    changed_.notify_all();
  }

  void write_loop() {
    for (;;) {
      std::string chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_.empty() || closing_ || stopping_; });
        if (pending_.empty() || stopping_) break;
        chunk.swap(pending_);
      }
      std::string_view rest = chunk;
      bool wrote_all = true;
      while (!rest.empty()) {
        const DWORD size = rest.size() > 65536 ? 65536 : static_cast<DWORD>(rest.size());
        DWORD written = 0;
        if (!calls_.enter(pipe_key(input_.get()))) {
          wrote_all = false;
          break;
        }
        const BOOL wrote = ::WriteFile(input_.get(), rest.data(), size, &written, nullptr);
        calls_.leave(pipe_key(input_.get()));
        if (!wrote || written == 0) {
          wrote_all = false;
          break;
        }
        rest.remove_prefix(written);
      }
      if (!wrote_all) {
        // The child exited or closed its input without reading everything: that is its right.
        std::lock_guard lock(mutex_);
        broken_ = true;
        pending_.clear();
        break;
      }
    }
    // The end of the child's input.
    input_.reset();
  }

  children::ChildId id_;
  Handle process_;
  std::optional<Clock::time_point> limit_;
  Handle input_;
  Handle output_;
  Handle error_;
  process_os::PipeCalls calls_;
  Thread writer_;
  Thread out_reader_;
  Thread err_reader_;

  // Shared with the threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string incoming_[2];  // arrived and not yet taken: standard output, standard error
  bool open_[2] = {true, true};
  std::string pending_;
  bool closing_ = false;
  bool broken_ = false;
  bool stopping_ = false;

  // The driving thread's own.
  std::string output_bytes_;
  std::string error_bytes_;
  bool timed_out_ = false;
  bool finished_ = false;
  std::optional<ProcessOutput> result_;
};

}  // namespace

Result<std::unique_ptr<Session>> Session::start(const LaunchSpec& spec, std::optional<TerminalSize> terminal) {
  if (Status refused = process_os::check_launch(spec)) return *refused;
  if (terminal) {
    // The pseudo-console came with Windows 10 1809; older systems and some emulations lack it.
    using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
    const bool has_console =
        win32::optional_export<CreatePseudoConsoleFn>(L"kernel32.dll", "CreatePseudoConsole") != nullptr;
    return Error::custom(ErrorKind::unsupported,
                         has_console ? "launches on a pseudo-console are not built for Windows yet"
                                     : "this system has no pseudo-console (kernel32.dll lacks CreatePseudoConsole)",
                         "launch \"" + spec.program + "\"");
  }
  Result<process_os::Prelude> prelude = process_os::prepare_launch(spec, process_os::inherited_environment());
  if (!prelude) return prelude.error();
  auto made = process_os::make_pipes<process_os::Pipe>(process_os::make_pipe);
  if (!made) return made.error();
  auto spawned = process_os::spawn_child(spec, prelude.value(), made.value()[0], made.value()[1], made.value()[2]);
  if (!spawned) return spawned.error();
  auto session = std::make_unique<Win32Session>(std::move(spawned.value()), prelude.value().deadline);
  // On failure the session's end ends the child's tree and joins what started.
  if (Status status = session->start_threads(std::move(made.value()[0].write), std::move(made.value()[1].read),
                                             std::move(made.value()[2].read))) {
    return *status;
  }
  if (spec.stdin_bytes) (void)session->send(*spec.stdin_bytes);
  return std::unique_ptr<Session>(std::move(session));
}

}  // namespace platform
