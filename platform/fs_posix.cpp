// fs: POSIX file-system services.
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "platform/fs_os.hpp"
#include "platform/posix.hpp"

namespace platform {

extern const char kPathSeparator = '/';

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Owns a directory stream (and the descriptor under it).
class DirStream {
 public:
  explicit DirStream(DIR* dir) : dir_(dir) {}
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

Status write_all_fd(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_os(errno, "write " + quoted(path));
    }
    if (n == 0) {
      return Error::custom(ErrorKind::other, "failed to write whole buffer",
                           "write " + quoted(path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

using posix::Fd;

int open_dir_at(int dir_fd, const char* name) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A CLI may leave directories that their owner may not write, list or enter (a read-only cache, say)
// in a tree we remove. The tree is ours, so when a step is refused for want of permission, the
// directory in the way is opened up (the owner's rights set) and the step is tried once more. Links
// are never followed, and nothing outside the tree is touched.

// Opens up the directory open as `fd`; false when it was open to its owner already or cannot be
// changed.
bool open_up(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || (info.st_mode & S_IRWXU) == S_IRWXU) return false;
  return ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) == 0;
}

// Opens up the directory `name` of the directory open as `dir_fd` (AT_FDCWD: `name` is a path); false
// when it is not a directory (a link is not followed), was open to its owner already, or cannot be
// changed.
bool open_up_at(int dir_fd, const char* name) {
  struct stat info;
  if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
      (info.st_mode & S_IRWXU) == S_IRWXU) {
    return false;
  }
  return ::fchmodat(dir_fd, name, (info.st_mode & 07777) | S_IRWXU, 0) == 0;
}

// unlinkat, tried once more after opening up the directory when it refused for want of permission.
// On failure errno is the refusal.
int unlink_in_tree(int dir_fd, const char* name, int flags) {
  if (::unlinkat(dir_fd, name, flags) == 0) return 0;
  const int refusal = errno;
  if (refusal == EACCES && open_up(dir_fd) && ::unlinkat(dir_fd, name, flags) == 0) return 0;
  errno = refusal;
  return -1;
}

// open_dir_at, tried again after opening up the directory we are in (which may deny the search)
// and then the one we enter, when refused for want of permission. On failure errno is the refusal.
int enter_dir_at(int dir_fd, const char* name) {
  int fd = open_dir_at(dir_fd, name);
  if (fd >= 0 || errno != EACCES) return fd;
  if (open_up(dir_fd) && (fd = open_dir_at(dir_fd, name)) >= 0) return fd;
  if (open_up_at(dir_fd, name) && (fd = open_dir_at(dir_fd, name)) >= 0) return fd;
  errno = EACCES;
  return -1;
}

// One directory on the way down from the root of a removal: its name in its parent, its identity,
// the subdirectories still to be removed, and how often it has been read.
struct Level {
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> subdirs;
  bool had_subdirs = false;  // the last reading found subdirectories
  int reads = 0;
};

// A directory is read again after its subdirectories are gone, in case an entry was missed while
// the tree changed under us, but not forever: a tree that keeps growing is left as it is.
constexpr int kMaxReads = 4;

// Removes every entry of the open directory that is not a directory, and lists its subdirectories in
// `level`. Entries are examined without following links, so a link is unlinked, never entered. Keeps
// going after an error and returns the first.
Status read_level(int dir_fd, Level& level, const std::string& where) {
  ++level.reads;
  level.subdirs.clear();
  const int stream_fd = ::dup(dir_fd);
  if (stream_fd < 0) return Error::from_os(errno, "dup " + quoted(where));
  DirStream dir(::fdopendir(stream_fd));
  if (dir.get() == nullptr) {
    const int code = errno;
    ::close(stream_fd);
    return Error::from_os(code, "opendir " + quoted(where));
  }
  Status first;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0 && !first) first = Error::from_os(errno, "readdir " + quoted(where));
      level.had_subdirs = !level.subdirs.empty();
      return first;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && !first) first = Error::from_os(errno, "lstat " + quoted(join_path(where, name)));
        continue;
      }
      is_dir = S_ISDIR(info.st_mode);
    }
    if (is_dir) {
      level.subdirs.push_back(name);
    } else if (unlink_in_tree(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT && !first) {
      first = Error::from_os(errno, "unlink " + quoted(join_path(where, name)));
    }
  }
}

// Empties the directory open as `root_fd` (at `root`, for messages) without recursion: the walk holds
// one descriptor for the directory it is in (plus one for a moment when it moves, and one while it
// reads a directory) and keeps the names and identities of the directories above it in a vector, so
// neither the call stack nor the number of open descriptors grows with the depth of the tree, and no
// path handed to the system is longer than one name. It goes up by
// "..", and checks that this is the directory it came down from: should the tree be moved meanwhile,
// the walk stops rather than remove anything outside it. Keeps going after an error and returns the
// first.
Status empty_tree(int root_fd, const std::string& root) {
  Fd current(root_fd);
  std::vector<Level> levels(1);
  struct stat info;
  if (::fstat(current.get(), &info) != 0) return Error::from_os(errno, "fstat " + quoted(root));
  levels[0].dev = info.st_dev;
  levels[0].ino = info.st_ino;
  // Messages name a directory below the root only by its last name: its whole path may be longer than
  // any path the system accepts.
  const auto where = [&]() { return levels.size() == 1 ? root : join_path(root, ".../" + levels.back().name); };
  Status first;
  const auto note = [&first](Status status) {
    if (status && !first) first = std::move(status);
  };
  note(read_level(current.get(), levels[0], root));
  for (;;) {
    Level& level = levels.back();
    if (!level.subdirs.empty()) {
      const std::string name = std::move(level.subdirs.back());
      level.subdirs.pop_back();
      const int child = enter_dir_at(current.get(), name.c_str());
      if (child < 0) {
        // Replaced by a file or a link since it was listed: unlink whatever is there now.
        if (errno == ENOTDIR || errno == ELOOP) {
          if (unlink_in_tree(current.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            note(Error::from_os(errno, "unlink " + quoted(join_path(where(), name))));
          }
        } else if (errno != ENOENT) {
          note(Error::from_os(errno, "open " + quoted(join_path(where(), name))));
        }
        continue;
      }
      Level next;
      next.name = name;
      if (::fstat(child, &info) != 0) {
        note(Error::from_os(errno, "fstat " + quoted(join_path(where(), name))));
        ::close(child);
        continue;
      }
      next.dev = info.st_dev;
      next.ino = info.st_ino;
      current = Fd(child);
      levels.push_back(std::move(next));
      note(read_level(current.get(), levels.back(), where()));
      continue;
    }
    // Its subdirectories are gone. Read it once more when it had any, then remove it from its parent.
    if (level.had_subdirs && level.reads < kMaxReads) {
      note(read_level(current.get(), level, where()));
      continue;
    }
    if (levels.size() == 1) return first;
    const int parent = open_dir_at(current.get(), "..");
    if (parent < 0) {
      note(Error::from_os(errno, "open " + quoted(join_path(where(), ".."))));
      return first;
    }
    const Level& above = levels[levels.size() - 2];
    if (::fstat(parent, &info) != 0 || info.st_dev != above.dev || info.st_ino != above.ino) {
      ::close(parent);
      note(Error::custom(ErrorKind::other, "the tree was moved while it was being removed", "rmdir " + quoted(root)));
      return first;
    }
    current = Fd(parent);
    const std::string name = std::move(levels.back().name);
    levels.pop_back();
    if (unlink_in_tree(current.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      note(Error::from_os(errno, "rmdir " + quoted(join_path(where(), name))));
    }
  }
}

}  // namespace

std::string join_path(std::string_view base, std::string_view name) {
  if (base.empty()) return std::string(name);
  std::string path(base);
  if (path.back() != kPathSeparator) path += kPathSeparator;
  path += name;
  return path;
}

Result<std::string> temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  if (dir.front() == '/') return dir;
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return Error::from_os(errno, "getcwd");
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return join_path(cwd, dir);
}

Status create_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return Error::from_os(errno, "mkdir " + quoted(path));
  return std::nullopt;
}

Status create_dir_all(const std::string& path) {
  if (path.empty()) return Error::custom(ErrorKind::invalid_input, "empty path", "mkdir \"\"");
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  int code = errno;
  if (code == ENOENT) {
    // Create the parent first, then retry this level.
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      parent.resize(slash);
      if (Status status = create_dir_all(parent)) return status;
      if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
      code = errno;
    }
  }
  // An existing directory is fine, also one that another thread created just now.
  struct stat info;
  if (code == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  return Error::from_os(code, "mkdir " + quoted(path));
}

Status create_dir_in_place(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  const int code = errno;
  struct stat info;
  if (code == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
  return Error::from_os(code, "mkdir " + quoted(path));
}

Status write_file(const std::string& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_os(errno, "open " + quoted(path));
  Status status = write_all_fd(fd, bytes, path);
  if (::close(fd) != 0 && !status && errno != EINTR) {
    status = Error::from_os(errno, "close " + quoted(path));
  }
  return status;
}

Status write_new_file(const std::string& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_os(errno, "open " + quoted(path));
  Status status = write_all_fd(fd, bytes, path);
  if (::close(fd) != 0 && !status && errno != EINTR) {
    status = Error::from_os(errno, "close " + quoted(path));
  }
  if (status) ::unlink(path.c_str());
  return status;
}

Result<std::string> read_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_os(errno, "open " + quoted(path));
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return Error::from_os(code, "read " + quoted(path));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

Result<std::string> read_regular_file(const std::string& path, std::size_t limit) {
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    // A part of the path that is not a directory: nothing is there either.
    const int code = errno == ENOTDIR ? ENOENT : errno;
    return Error::from_os(code, "open " + quoted(path));
  }
  Fd fd(raw);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return Error::from_os(errno, "fstat " + quoted(path));
  if (!S_ISREG(info.st_mode)) return Error::custom(ErrorKind::invalid_input, "not a regular file", "open " + quoted(path));
  const auto too_large = [&] { return Error::custom(ErrorKind::invalid_data, "file too large", "read " + quoted(path)); };
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return too_large();
  // The size may change while we read: read one byte past the limit to tell.
  std::string bytes(limit + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_os(errno, "read " + quoted(path));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > limit) return too_large();
  bytes.resize(size);
  return bytes;
}

Status replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error::from_os(errno, "rename");
  return std::nullopt;
}

Result<std::string> canonical_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Error::from_os(errno, "realpath " + quoted(path));
  std::string result = resolved;
  std::free(resolved);
  return result;
}

Status remove_all(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return Error::from_os(errno, "lstat " + quoted(path));
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) return Error::from_os(errno, "unlink " + quoted(path));
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // The root itself may be closed to its owner as well.
  if (fd < 0 && errno == EACCES && open_up_at(AT_FDCWD, path.c_str())) {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return Error::from_os(errno, "open " + quoted(path));
  Status status = empty_tree(fd, path);
  if (::rmdir(path.c_str()) != 0 && !status) status = Error::from_os(errno, "rmdir " + quoted(path));
  return status;
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Error::from_os(errno, "unlink " + quoted(path));
  return std::nullopt;
}

Result<PathKind> path_kind(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::missing;
    return Error::from_os(errno, "stat " + quoted(path));
  }
  if (S_ISREG(info.st_mode)) return PathKind::regular;
  if (S_ISDIR(info.st_mode)) return PathKind::directory;
  return PathKind::other;
}

namespace {

// What the link at `path` holds, read whole however long it is.
Result<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return Error::from_os(errno, "readlink " + quoted(path));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

Result<std::string> resolve_links(const std::string& path) {
  // As many links as the system itself follows in one path.
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat info;
    // Whatever keeps us from looking (nothing there, a parent we may not search) is for the caller's
    // own use of the path to report.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    auto read = read_link(current);
    if (!read) return read.error();
    const std::string& target = read.value();
    // A relative target counts from the link's own directory.
    const std::size_t slash = current.rfind('/');
    const bool relative = target.empty() || target.front() != '/';
    current = relative && slash != std::string::npos ? current.substr(0, slash + 1) + target : target;
  }
  return Error::from_os(ELOOP, "readlink " + quoted(path));
}

namespace {

Error not_a_regular_file(const std::string& path) {
  return Error::custom(ErrorKind::invalid_input, "not a regular file", "open " + quoted(path));
}

}  // namespace

Result<FileIdentity> create_marker_file(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return not_a_regular_file(path);
  // Between the look and the open something else may come: the open follows no link, does not wait
  // for a FIFO's reader and is not a directory's, and what it opened is looked at once more.
  int raw;
  do {
    raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return not_a_regular_file(path);
    return Error::from_os(errno, "open " + quoted(path));
  }
  const Fd fd(raw);
  if (::fstat(fd.get(), &info) != 0) return Error::from_os(errno, "fstat " + quoted(path));
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(path);
  if (info.st_size != 0) {
    return Error::custom(ErrorKind::already_exists, "a file that holds data is there already", "open " + quoted(path));
  }
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

Status remove_marker_file(const std::string& path, const FileIdentity& identity) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return Error::from_os(errno, "lstat " + quoted(path));
  }
  if (!S_ISREG(info.st_mode) || FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                             static_cast<std::uint64_t>(info.st_ino)} != identity ||
      info.st_size != 0) {
    return Error::custom(ErrorKind::already_exists, "replaced since it was created; left as it is",
                         "unlink " + quoted(path));
  }
  return remove_file(path);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace fs_os {

Result<std::vector<Entry>> list_dir(const std::string& path) {
  DirStream dir(::opendir(path.c_str()));
  if (dir.get() == nullptr) return Error::from_os(errno, "opendir " + quoted(path));
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(dir.get());
    if (found == nullptr) {
      if (errno != 0) return Error::from_os(errno, "readdir " + quoted(path));
      return entries;
    }
    Entry entry{found->d_name, EntryKind::other};
    if (entry.name == "." || entry.name == "..") continue;
    struct stat info;
    if (::lstat(join_path(path, entry.name).c_str(), &info) != 0) {
      return Error::from_os(errno, "lstat " + quoted(join_path(path, entry.name)));
    }
    if (S_ISDIR(info.st_mode)) entry.kind = EntryKind::directory;
    if (S_ISREG(info.st_mode)) entry.kind = EntryKind::file;
    if (S_ISLNK(info.st_mode)) entry.kind = EntryKind::link;
    entries.push_back(std::move(entry));
  }
}

Status copy_file(const std::string& from, const std::string& to) {
  int raw;
  do {
    raw = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return Error::from_os(errno, "open " + quoted(from));
  Fd source(raw);
  struct stat info;
  if (::fstat(source.get(), &info) != 0) return Error::from_os(errno, "fstat " + quoted(from));
  do {
    raw = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return Error::from_os(errno, "open " + quoted(to));
  Fd target(raw);
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(source.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_os(errno, "read " + quoted(from));
    }
    if (n == 0) break;
    if (Status status = write_all_fd(target.get(), std::string_view(chunk, static_cast<std::size_t>(n)), to)) {
      return status;
    }
  }
  if (::close(target.release()) != 0 && errno != EINTR) return Error::from_os(errno, "close " + quoted(to));
  return std::nullopt;
}

Status copy_link(const std::string& from, const std::string& to) {
  auto target = read_link(from);
  if (!target) return target.error();
  if (::symlink(target.value().c_str(), to.c_str()) != 0) return Error::from_os(errno, "symlink " + quoted(to));
  return std::nullopt;
}

Status rename_tree(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Error::from_os(errno, "rename " + quoted(from) + " to " + quoted(to));
  }
  return std::nullopt;
}

bool crosses_file_systems(const Error& error) { return error.code == EXDEV; }

}  // namespace fs_os
}  // namespace platform
