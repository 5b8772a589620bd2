// fs: POSIX file-system services.
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.hpp"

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

// Empties the directory open as `dir_fd` (whose path, for messages, is `path`), then leaves the
// removal of the directory itself to the caller. Entries are examined with lstat semantics and
// removed relative to the open directory, so a symbolic link is unlinked, never entered, and a
// directory swapped for a link while we work is not followed either (O_NOFOLLOW).
Status empty_dir(int dir_fd, const std::string& path) {
  DirStream dir(::fdopendir(dir_fd));
  if (dir.get() == nullptr) {
    const int code = errno;
    ::close(dir_fd);
    return Error::from_os(code, "opendir " + quoted(path));
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return Error::from_os(errno, "readdir " + quoted(path));
      return std::nullopt;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = join_path(path, name);
    struct stat info;
    if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return Error::from_os(errno, "lstat " + quoted(child));
    }
    if (S_ISDIR(info.st_mode)) {
      const int child_fd =
          ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child_fd < 0) return Error::from_os(errno, "open " + quoted(child));
      if (Status status = empty_dir(child_fd, child)) return status;
      if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return Error::from_os(errno, "rmdir " + quoted(child));
      }
    } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return Error::from_os(errno, "unlink " + quoted(child));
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

Status remove_all(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return Error::from_os(errno, "lstat " + quoted(path));
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) return Error::from_os(errno, "unlink " + quoted(path));
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error::from_os(errno, "open " + quoted(path));
  if (Status status = empty_dir(fd, path)) return status;
  if (::rmdir(path.c_str()) != 0) return Error::from_os(errno, "rmdir " + quoted(path));
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace platform
