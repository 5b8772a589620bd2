#pragma once
// The benchmark driver handed to benchmark bodies.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "harness/core/outcome.hpp"

namespace harness {

// Keeps a value alive as far as the optimiser can tell, so a measured expression is not removed.
void bench_sink(const void* value) noexcept;

class Bencher {
 public:
  enum class Mode { single, measure };
  explicit Bencher(Mode mode) : mode_(mode) {}

  // Runs `inner` once (single) or repeatedly while measuring (measure). In measure mode the whole
  // call takes about a second, or one calibration run plus one sample when a single run is longer.
  // Whatever `inner` throws leaves iter().
  template <class F>
  void iter(F&& inner);
  // Bytes processed per iteration, for the MB/s throughput.
  void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

  // The statistics of the last measured iter(), if any.
  std::optional<BenchSamples> summary() const;

 private:
  // Calibrates a batch size, then records per-iteration times of `call(ctx)` in samples_.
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
  measure(
      [](void* ctx) {
        auto& body = *static_cast<std::remove_reference_t<F>*>(ctx);
        if constexpr (std::is_void_v<decltype(body())>) {
          body();
        } else {
          const auto& result = body();
          bench_sink(&result);
        }
      },
      // The trampoline restores the const-ness that the untyped pointer drops.
      const_cast<void*>(static_cast<const void*>(std::addressof(inner))));
}

// Median, maximum minus minimum and sum of per-iteration samples (nanoseconds), with the throughput
// for `bytes` per iteration (0 when `bytes` is 0). Nothing for no samples.
std::optional<BenchSamples> summarize(std::vector<double> samples, std::uint64_t bytes);

// Runs a benchmark body under a measuring driver: its statistics, or its failure message.
struct BenchRun {
  std::optional<BenchSamples> samples;  // absent when the body never called iter()
  TestResult result;
};

// Calls `body` with a measuring driver (benchmark mode). A panic raised by the body leaves this call.
BenchRun run_benchmark(StaticBenchFn body);

// Calls `body` once with a single-pass driver (a benchmark run as a test): the body's result. A panic
// raised by the body leaves this call.
TestResult run_bench_as_test(StaticBenchFn body);

}  // namespace harness
