#pragma once
// The benchmark driver handed to benchmark bodies.

#include <chrono>
#include <type_traits>
#include <cstdint>
#include <optional>
#include <vector>

#include "harness/run/outcome.hpp"

namespace harness {

class Bencher {
 public:
  enum class Mode { single, measure };
  explicit Bencher(Mode mode) : mode_(mode) {}

  // Runs `inner` once (single) or repeatedly while measuring (measure).
  template <class F>
  void iter(F&& inner);
  // Bytes processed per iteration, for the MB/s throughput.
  void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

  // The statistics of the last measured iter(), if any.
  std::optional<BenchSamples> summary() const;

 private:
  // Measures `per_batch` repetitions of a type-erased body.
  void measure(void (*call)(void*), void* ctx);

  Mode mode_;
  std::uint64_t bytes_ = 0;
  std::vector<double> samples_;  // nanoseconds per iteration
};

template <class F>
void Bencher::iter(F&& inner) {
  if (mode_ == Mode::single) {
    (void)inner();
    return;
  }
  measure([](void* ctx) { (void)(*static_cast<std::remove_reference_t<F>*>(ctx))(); }, &inner);
}

// Runs a benchmark body under a measuring driver: its statistics, or its failure message.
struct BenchRun {
  std::optional<BenchSamples> samples;
  TestResult result;
};

}  // namespace harness
