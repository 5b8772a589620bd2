// random: ProcessPrng where the system has it, else BCryptGenRandom; both looked up at run time.
#include <cstring>

#include "platform/random.hpp"
#include "platform/win32.hpp"

namespace platform {

// Makes one request to one source and gives nothing when it fails or neither export was found.
std::optional<std::uint64_t> secure_random_u64() {
  using ProcessPrngFn = BOOL(WINAPI*)(PUCHAR, SIZE_T);
  using GenRandomFn = LONG(WINAPI*)(void*, PUCHAR, ULONG, ULONG);
  constexpr ULONG kUseSystemPreferredRng = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
  // Static: both lookups run on the first call only.
  static const auto process_prng = win32::optional_export<ProcessPrngFn>(L"bcryptprimitives.dll", "ProcessPrng");
  static const auto gen_random = win32::optional_export<GenRandomFn>(L"bcrypt.dll", "BCryptGenRandom");

  unsigned char bytes[sizeof(std::uint64_t)];
  bool filled = false;
  // BCryptGenRandom stands in for a missing ProcessPrng, not for one that failed.
  if (process_prng != nullptr) {
    filled = process_prng(bytes, sizeof bytes) != FALSE;
  } else if (gen_random != nullptr) {
    // The flag is what permits a null algorithm handle; a negative NTSTATUS means failure.
    filled = gen_random(nullptr, bytes, sizeof bytes, kUseSystemPreferredRng) >= 0;
  }
  if (!filled) return std::nullopt;
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace platform
