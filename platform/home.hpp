#pragma once
// The home (profile) directory of the user running the process.

#include <optional>
#include <string>

namespace platform {

// The profile directory of the process's user: on POSIX HOME when set, else the password database's
// home directory for the real user id; GetUserProfileDirectoryW on Windows. Nothing when neither is
// known (no HOME and no password entry, or an empty home field).
std::optional<std::string> user_profile_dir();

}  // namespace platform
