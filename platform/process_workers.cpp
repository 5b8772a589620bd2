// process_workers: the pipe workers of a launch and the pool of threads they run on, shared logic for
// the runners whose pipe calls block (process_win32.cpp).
#include "platform/process_workers.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.hpp"
#include "platform/thread_os.hpp"

namespace platform {
namespace {

// A worker's stack, whatever the process's stack limit: a reader keeps a 64 KiB chunk on it, and a
// thread left to the default would get the limit (ulimit -s), where 64 KiB or less overflows.
constexpr std::size_t kWorkerStack = 256 * 1024;

// How long the workers of a launch that ran out of time get to see their pipes close once its tree
// is ended, before they give up: ending a tree closes its ends within milliseconds, so only a
// process outside the tree makes the launch wait this long.
constexpr std::chrono::milliseconds kGiveUpGrace(500);

// One job of a launch: feeding the child's input, or reading one of its outputs. The fields are
// guarded by the launch's Completion.
struct Job {
  bool started = false;  // handed to a worker
  bool done = false;
  bool threw = false;    // the body ended by an exception
};

// Counts the jobs of one launch that are done, so that the launch can wait for each where it needs
// its end, and for all of them until a deadline. The launch and each started job hold it, so a worker
// wakes the launch after letting go of the lock: the woken launch then never waits for that lock.
class Completion {
 public:
  void mark(Job& job, bool threw) {
    {
      std::lock_guard lock(mutex_);
      job.done = true;
      job.threw = threw;
      ++done_;
    }
    changed_.notify_all();
  }
  // True once `count` jobs are done; false when the deadline passed first.
  bool wait_until(int count, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    // In slices of an hour at most: some standard libraries wait on another clock, and a saturated
    // deadline converted to it would overflow into the past.
    constexpr auto kSlice = std::chrono::hours(1);
    std::unique_lock lock(mutex_);
    for (;;) {
      if (done_ >= count) return true;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      const auto until = deadline - now > kSlice ? now + kSlice : deadline;
      changed_.wait_until(lock, until, [&] { return done_ >= count; });
    }
  }
  // Waits for a started job to be done; true when it threw. A job never started is not waited for.
  bool wait(Job& job) {
    std::unique_lock lock(mutex_);
    if (!job.started) return false;
    changed_.wait(lock, [&] { return job.done; });
    return job.threw;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int done_ = 0;
};

// The threads that run the jobs. A worker that finished its job waits for the next one, so that
// launch after launch hands its jobs to threads that exist instead of starting three new ones; a job
// that finds no idle worker gets a new one at once, never a place in a queue, since every job of a
// launch must run while the others do (the child may fill one pipe while we feed the other). The
// workers are never ended: idle, they only wait, also while the process exits.
class WorkerPool {
 public:
  // Hands `task` to an idle worker or to a new one; fails only when no thread could start.
  Status run(std::function<void()> task) {
    Worker* worker = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        worker = idle_.back();
        idle_.pop_back();
      }
    }
    if (worker) {
      {
        std::lock_guard lock(worker->mutex);
        worker->task = std::move(task);
      }
      worker->wake.notify_one();
      return std::nullopt;
    }
    worker = new Worker;
    worker->task = std::move(task);
    Result<Thread> started = spawn_thread(std::string(), kWorkerStack, [this, worker] { serve(worker); });
    if (!started) {
      delete worker;
      return started.error();
    }
    // Kept, never joined: a Thread dropped unjoined would count as abandoned.
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(started.value()));
    return std::nullopt;
  }

  static WorkerPool& instance() {
    // Never destroyed: its workers wait on it until the process ends.
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
  }

 private:
  // Each worker waits under a lock of its own, so that handing out one job never waits for another
  // worker's hand-over or for the idle list.
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> task;
  };

  void serve(Worker* worker) {
    // A worker may have started before the process began taking termination requests (a launch
    // before the run), with those signals unblocked; it must never be the thread that takes one.
    thread_os::block_asynchronous_signals();
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(worker->mutex);
        worker->wake.wait(lock, [&] { return static_cast<bool>(worker->task); });
        task = std::move(worker->task);
        worker->task = nullptr;
      }
      task();  // marks its job done however the body ends (see start_worker)
      task = nullptr;  // lets go of the launch's completion before the worker is idle again
      std::lock_guard lock(mutex_);
      idle_.push_back(worker);
    }
  }

  std::mutex mutex_;  // guards idle_ and threads_
  std::vector<Worker*> idle_;
  std::vector<Thread> threads_;
};

// The jobs of one launch; on every path out of exchange_with_child, whatever was started is waited
// for before the pipes and outputs it uses go away.
struct Workers {
  std::shared_ptr<Completion> completion = std::make_shared<Completion>();
  int started = 0;
  Job writer;
  Job out_reader;
  Job err_reader;
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    for (Job* job : {&writer, &out_reader, &err_reader}) completion->wait(*job);
  }
};

// Starts one job on a worker; it marks itself done however its body ends. On failure, the first
// error is kept and the job stays unstarted.
void start_worker(Workers& workers, Job& job, std::function<void()> body, const std::string& program,
                  Status& error) {
  if (error) return;
  Status refused = WorkerPool::instance().run([completion = workers.completion, &job, body = std::move(body)] {
    bool threw = false;
    try {
      body();
    } catch (...) {
      threw = true;
    }
    completion->mark(job, threw);
  });
  if (!refused) {
    job.started = true;
    ++workers.started;
    return;
  }
  error = Error::custom(refused->kind, refused->message, "start a pipe worker for \"" + program + "\"");
}

}  // namespace

namespace process_os {

bool PipeCalls::enter(std::intptr_t end) {
  std::lock_guard lock(mutex_);
  if (giving_up_) return false;
  in_progress_.push_back(end);
  return true;
}

void PipeCalls::leave(std::intptr_t end) {
  std::lock_guard lock(mutex_);
  in_progress_.erase(std::find(in_progress_.begin(), in_progress_.end(), end));
}

void PipeCalls::give_up(const std::function<void(std::intptr_t)>& cancel) {
  for (;;) {
    {
      // Under the lock, so that no end is closed (and its handle reused) while it is cancelled.
      std::lock_guard lock(mutex_);
      giving_up_ = true;
      if (in_progress_.empty()) return;
      for (std::intptr_t end : in_progress_) cancel(end);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Result<ProcessOutput> exchange_with_child(ChildPipes& pipes, const std::optional<std::string>& input,
                                          const ChildControl& control, const std::string& program,
                                          std::optional<std::chrono::steady_clock::time_point> deadline) {
  ProcessOutput output;
  Status worker_error;
  Workers workers;
  if (input) {
    start_worker(workers, workers.writer, [&pipes, &input] { pipes.write_input(*input); }, program, worker_error);
  }
  start_worker(workers, workers.out_reader, [&pipes, &output] { pipes.read_output(output.stdout_bytes); }, program,
               worker_error);
  start_worker(workers, workers.err_reader, [&pipes, &output] { pipes.read_error(output.stderr_bytes); }, program,
               worker_error);
  if (worker_error) {
    // Without all workers the child may block on a full pipe; closing our ends makes its writes fail
    // and its reads end, so it can still run to its end and be waited for.
    if (!workers.writer.started) pipes.close_input();
    if (!workers.out_reader.started) pipes.close_output();
    if (!workers.err_reader.started) pipes.close_error();
  }

  if (deadline) {
    // The streams close when the whole tree has let go of them, usually as the child ends; the child
    // may also live on after closing them. Ending the tree at the deadline ends both waits below.
    bool in_time = workers.completion->wait_until(workers.started, *deadline);
    if (in_time) {
      Result<bool> ended = control.await_end(deadline);
      in_time = !ended || ended.value();
    }
    if (!in_time) {
      control.end_tree();
      output.timed_out = true;
      // The ended tree lets go of the pipes at once; a process that left it may hold them for ever.
      if (!workers.completion->wait_until(workers.started, std::chrono::steady_clock::now() + kGiveUpGrace)) {
        pipes.give_up();
      }
    }
  }

  // A worker whose body threw (out of memory while it gathered the output) left its stream short.
  bool worker_threw = workers.completion->wait(workers.writer);
  // A child given no input sees an empty, closed input.
  pipes.close_input();

  Status wait_error;
  if (Result<bool> ended = control.await_end(std::nullopt); !ended) wait_error = ended.error();
  worker_threw = workers.completion->wait(workers.out_reader) || worker_threw;
  worker_threw = workers.completion->wait(workers.err_reader) || worker_threw;
  // Also after a failed wait, so that the child leaves the registry and its tree is ended.
  Status finish_error = control.finish(output);
  if (worker_error) return *worker_error;
  if (wait_error) return *wait_error;
  if (finish_error) return *finish_error;
  if (worker_threw) {
    return Error::custom(ErrorKind::out_of_memory, "a pipe worker ended by an exception",
                         "exchange data with \"" + program + "\"");
  }
  return output;
}

}  // namespace process_os
}  // namespace platform
