/*
 * Picks random names for new directories and creates them, retrying when a name is taken. A 64-bit
 * generator steps its state and folds a 128-bit product into each output; bounded draws from it
 * choose the letters of a name. The creation loop joins that name to the base and lets the create
 * call itself decide whether it is free, so no separate existence check can race with another
 * process.
 */
#include "harness/launch/sandbox_name.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/fs.hpp"
#include "platform/random.hpp"

namespace harness {

std::uint64_t Wyrand::next() {
  state_ += 0xa0761d6478bd642fULL;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  multiply_wide(state_, state_ ^ 0xe7037ed1a0b428dbULL, high, low);
  return high ^ low;
}

std::uint64_t Wyrand::below(std::uint64_t bound) {
  // Multiply-and-shift with rejection of the few low products that would favour some values, so
  // that every value in [0, bound) is exactly equally likely.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  multiply_wide(next(), bound, high, low);
  if (low < bound) {
    // This is 2^64 mod bound, computed in 64 bits by wrapping: for 62 it is 16, so low products 0
    // to 15 are drawn again. A bound of 0 never gets here, since low is then 0, and the result is
    // 0.
    const std::uint64_t threshold = (0 - bound) % bound;
    while (low < threshold) multiply_wide(next(), bound, high, low);
  }
  return high;
}

void multiply_wide(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
  const std::uint64_t mask = 0xffffffffULL;
  const std::uint64_t a_lo = a & mask, a_hi = a >> 32;
  const std::uint64_t b_lo = b & mask, b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo;
  const std::uint64_t hi_lo = a_hi * b_lo;
  const std::uint64_t lo_hi = a_lo * b_hi;
  const std::uint64_t hi_hi = a_hi * b_hi;
  // Three terms below 2^32 cannot overflow here; the bits above 32 are the carry that high takes
  // in.
  const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & mask) + (lo_hi & mask);
  low = (middle << 32) | (lo_lo & mask);
  high = hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
}

namespace {

std::uint64_t initial_thread_seed() {
  if (const auto seed = platform::secure_random_u64()) return *seed;
  const auto ticks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return ticks ^ static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

}  // namespace

Wyrand& thread_generator() {
  thread_local Wyrand generator{initial_thread_seed()};
  return generator;
}

std::string sandbox_name(Wyrand& generator) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".tmp";
  // The array's size counts the terminating NUL; less one, the index stays within 0 to 61.
  for (int i = 0; i < 6; ++i) name += kAlphabet[generator.below(sizeof kAlphabet - 1)];
  return name;
}

// The generator is a copy, so neither its draws nor a reseed reach the caller's.
platform::Result<std::string> create_unique_dir(const std::string& base, Wyrand generator,
                                                const CreateDirFn& create, const SecureSourceFn& reseed) {
  for (std::uint32_t attempt = 0; attempt < kMaxSandboxAttempts; ++attempt) {
    // Three collisions in a row suggest a generator in step with someone else's (a forked or
    // cloned state); fresh entropy breaks the pattern.
    if (attempt == 3) {
      if (const auto seed = reseed()) generator = Wyrand(*seed);
    }
    std::string path = platform::join_path(base, sandbox_name(generator));
    platform::Status status = create(path);
    // An empty status means success.
    if (!status) return path;
    if (status->kind == platform::ErrorKind::already_exists) continue;
    if (status->context.empty()) status->context = std::move(path);
    return std::move(*status);
  }
  return platform::Error::custom(platform::ErrorKind::already_exists, "too many temporary files exist", base);
}

}  // namespace harness
