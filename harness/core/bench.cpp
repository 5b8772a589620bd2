#include "harness/core/bench.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// A batch long enough that the clock's resolution and its read cost vanish in the measurement.
constexpr double kBatchNs = 1'000'000;
constexpr std::size_t kMaxSamples = 50;
// Sampling stops once this much time was spent, so a slow body does not stall the run.
constexpr auto kSamplingBudget = std::chrono::seconds(1);
constexpr std::uint64_t kMaxBatch = std::uint64_t{1} << 40;

double run_batch(void (*call)(void*), void* ctx, std::uint64_t count) {
  const auto start = Clock::now();
  for (std::uint64_t i = 0; i < count; ++i) call(ctx);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

}  // namespace

// Defined out of line and never inlined across translation units: the compiler must assume the
// value is read.
void bench_sink(const void* value) noexcept {
  static std::atomic<const void*> sink;
  sink.store(value, std::memory_order_relaxed);
}

void Bencher::measure(void (*call)(void*), void* ctx) {
  samples_.clear();
  std::uint64_t batch = 1;
  for (;;) {
    const double ns = run_batch(call, ctx, batch);
    if (ns >= kBatchNs || batch >= kMaxBatch) break;
    batch *= ns * 10 < kBatchNs ? 10 : 2;
  }

  const auto start = Clock::now();
  while (samples_.size() < kMaxSamples) {
    samples_.push_back(run_batch(call, ctx, batch) / static_cast<double>(batch));
    if (Clock::now() - start >= kSamplingBudget) break;
  }
}

std::optional<BenchSamples> summarize(std::vector<double> samples, std::uint64_t bytes) {
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  const std::size_t mid = samples.size() / 2;
  BenchSamples stats;
  stats.median = samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
  stats.deviation = samples.back() - samples.front();
  for (double sample : samples) stats.sum += sample;
  // Bytes per nanosecond times 1000 is millions of bytes per second.
  if (bytes != 0 && stats.median > 0) {
    stats.mb_per_second = static_cast<std::uint64_t>(static_cast<double>(bytes) * 1000.0 / stats.median);
  }
  return stats;
}

std::optional<BenchSamples> Bencher::summary() const { return summarize(samples_, bytes_); }

BenchRun run_benchmark(StaticBenchFn body) {
  Bencher bencher(Bencher::Mode::measure);
  BenchRun run;
  run.result = body(bencher);
  run.samples = bencher.summary();
  return run;
}

TestResult run_bench_as_test(StaticBenchFn body) {
  Bencher bencher(Bencher::Mode::single);
  return body(bencher);
}

}  // namespace harness
