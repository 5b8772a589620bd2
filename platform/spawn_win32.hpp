#pragma once
// What the Windows launchers share (process_win32.cpp runs a child to its end, session_win32.cpp talks
// to one): pipes, the child's environment block, the program's file, the handles a child may inherit
// and the job that holds its tree. For those files only.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/process.hpp"
#include "platform/process_os.hpp"
#include "platform/win32.hpp"

namespace platform::process_os {

struct Pipe {
  win32::Handle read;
  win32::Handle write;
};

// Neither end is inheritable when made; the child's end becomes so only while the child is created.
Result<Pipe> make_pipe();

// Our own environment as "NAME=value" entries: what prepare_launch shapes for a child.
std::vector<std::string> inherited_environment();

// The child's environment as a UTF-16 block sorted by upper-cased name as CreateProcessW documents.
std::wstring environment_block(const std::vector<std::string>& merged);

// The file to start for a bare program name when the launch gives the child a PATH of its own (the
// first existing file of windows_program_files); nothing when CreateProcessW's own search stands.
Result<std::optional<std::string>> program_file(const LaunchSpec& spec, const std::vector<std::string>& child_env,
                                                const std::string& context);

// The attribute list that limits inheritance to the child's three pipe ends.
class HandleList {
 public:
  HandleList() = default;
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (initialised_) ::DeleteProcThreadAttributeList(list());
  }

  Status init(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return win32::last_error("InitializeProcThreadAttributeList");
    }
    initialised_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr)) {
      return win32::last_error("UpdateProcThreadAttribute");
    }
    return std::nullopt;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

// Held while a child's ends are inheritable: one lock for every launcher, so that no child of another
// launch inherits them.
std::mutex& inheritance_lock();

// A job object of the child's own that ends its tree when its last handle closes; empty when the
// system gives the child no job.
win32::Handle tree_job_for(HANDLE process);

// A created child: its id in the registry of children, and its process handle (whose exit code tells
// how it ended).
struct SpawnedChild {
  std::intptr_t id = 0;
  win32::Handle process;
};

// Creates `spec`'s program, with the environment and argument vector `prelude` prepared, with the read end of `in` and the write ends of `out` and `err` as its
// standard handles (and nothing else inherited), suspended until it is in a job of its own, then
// resumed and tracked, so that the process's shutdown ends it. Our copies of the child's ends are
// closed whatever happens.
Result<SpawnedChild> spawn_child(const LaunchSpec& spec, Prelude& prelude, Pipe& in, Pipe& out, Pipe& err);

}  // namespace platform::process_os
