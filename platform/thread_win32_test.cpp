// Tests of named threads where Windows shows more: the whole name, as a thread description.
#include <gtest/gtest.h>

#include <string>

#include "platform/thread.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

// Meant to run on the spawned thread: it reports trouble as a marker string, so the test's own
// thread can judge it after the join.
std::string own_description() {
  using GetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  static const auto get_description =
      win32::optional_export<GetDescriptionFn>(L"kernel32.dll", "GetThreadDescription");
  if (get_description == nullptr) return "<unsupported>";
  PWSTR text = nullptr;
  if (FAILED(get_description(::GetCurrentThread(), &text))) return "<failed>";
  // The system allocated `text`, so it is copied into `name` before LocalFree releases it.
  const std::string name = win32::narrow(text);
  ::LocalFree(text);
  return name;
}

TEST(SpawnThreadWin32, TheWholeNameIsTheDescription) {
  // In the second name the ö takes bytes 15 and 16, so a cut at 15 bytes would split the
  // character.
  for (const std::string name : {"stdin_body_accepted", "abcdefghijklmnö_tail", "家-Ωμέγα"}) {
    std::string seen;
    std::uint64_t seen_id = 0;
    auto thread = spawn_thread(name, 1 << 20, [&] {
      seen = own_description();
      seen_id = current_thread_id();
    });
    ASSERT_TRUE(thread.ok()) << thread.error().debug();
    // The lambda writes `seen` and `seen_id` by reference; the join must come before they are read
    // below.
    EXPECT_FALSE(thread.value().join());
    if (seen == "<unsupported>") GTEST_SKIP() << "no GetThreadDescription here";
    EXPECT_EQ(seen, name);
    EXPECT_NE(seen_id, ::GetCurrentThreadId());
  }
  EXPECT_EQ(current_thread_id(), ::GetCurrentThreadId());
}

}  // namespace
}  // namespace platform
