#pragma once
// What the POSIX launchers share (process_posix.cpp runs a child to its end, session_posix.cpp talks
// to one): the child's environment and the path that is spawned. For those files only.

#include <spawn.h>

#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace platform::process_os {

// Spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool has_actions = false;
  bool has_attr = false;
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (has_actions) ::posix_spawn_file_actions_destroy(&actions);
    if (has_attr) ::posix_spawnattr_destroy(&attr);
  }
};

// Initialises `setup.attr` as every launched child needs it, with `flags` (POSIX_SPAWN_SETPGROUP for a
// process group of the child's own, POSIX_SPAWN_SETSID for a session) added: SIGPIPE's default action
// back, since an ignored signal stays ignored across exec and we ignore it ourselves; and the signals
// our termination watcher takes, blocked in every thread of ours, unblocked, or Ctrl-C and SIGTERM
// would no longer reach the child. A failure is the OS error in `context`.
Status init_spawn_attributes(SpawnSetup& setup, short flags, const std::string& context);

// Our own environment, "NAME=value" entries from `environ`: what prepare_launch shapes for a child.
std::vector<std::string> inherited_environment();

// Pointers to each text, then a null pointer: an argv or envp for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts);

// The path to spawn for the launch's program. A bare name is looked up on the child's PATH, not ours
// (posix_spawnp would search ours), so the launch starts what `env -i PATH=dir tool` starts: the first
// regular, executable file of that name, relative directories taken from where the child starts.
// Without PATH the search goes through the system's default directories, as execvp's does. A failure
// is the OS error of the search (ENOENT, or EACCES when only files we may not run were found) in
// `context`.
Result<std::string> program_path(const LaunchSpec& spec, const std::vector<std::string>& child_env,
                                 const std::string& context);

}  // namespace platform::process_os
