#pragma once
// The per-platform primitives under platform/thread.cpp; for the platform's own files only (the
// thread owner, the POSIX termination watcher, which starts detached threads, and the command
// runner's pool of pipe workers). Threads come
// from the pthreads layer on every platform (on Windows, the toolchain's, for the reason given in
// thread_win32.cpp).

#include <cstddef>
#include <string>

#include <pthread.h>

#include "platform/error.hpp"

namespace platform::thread_os {

// Gives the calling thread `name` where tools can see it, shortened as the OS requires; best effort.
void name_current_thread(const std::string& name);

// Keeps the signals that are sent to the process as a whole (termination requests, SIGCHLD, SIGUSR1,
// ...) away from the calling thread, for helper threads that outlive the moment they started: they
// must never be the thread that takes such a signal, whatever mask they inherited. POSIX only.
void block_asynchronous_signals();

// Starts entry(arg) on a new thread with at least `stack_size` bytes of stack where the OS allows.
// A refusal for lack of resources has kind would_block.
Result<pthread_t> start_thread(std::size_t stack_size, void* (*entry)(void*), void* arg);

}  // namespace platform::thread_os
