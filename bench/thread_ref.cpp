// The reference for the cost of a case: N threads created and joined, nothing else.
//
//   thread_ref serial N   one thread at a time (create, join, create, ...)
//   thread_ref pair N     two in flight: a new thread starts as soon as one of two has been joined
//
// Each thread gets the 2 MiB stack a case thread gets and does nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

namespace {

void* body(void*) { return nullptr; }

pthread_t start(const pthread_attr_t& attr) {
  pthread_t thread;
  if (pthread_create(&thread, &attr, body, nullptr) != 0) {
    std::fputs("thread_ref: pthread_create failed\n", stderr);
    std::exit(1);
  }
  return thread;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: thread_ref serial|pair N\n", stderr);
    return 2;
  }
  const bool pair = std::strcmp(argv[1], "pair") == 0;
  const long count = std::atol(argv[2]);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  if (!pair) {
    for (long i = 0; i < count; ++i) pthread_join(start(attr), nullptr);
    return 0;
  }
  // Joined in the order started, as a run loop with two in flight would collect them.
  pthread_t in_flight[2];
  long started = 0;
  for (; started < count && started < 2; ++started) in_flight[started] = start(attr);
  for (long joined = 0; joined < count; ++joined) {
    pthread_join(in_flight[joined % 2], nullptr);
    if (started < count) in_flight[started++ % 2] = start(attr);
  }
  return 0;
}
