#pragma once
// Helpers shared by the tav tests: a private temporary folder and whole-file reads.

#include <filesystem>
#include <string>

namespace tav::testing_support {

// A fresh, empty folder under the system's temporary folder, removed with all it holds when the
// owner goes away. Construction throws when no folder can be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bytes of `file`, or "<missing>" when it cannot be opened.
std::string read_file(const std::filesystem::path& file);

// Creates or truncates `file` and writes `bytes` to it; throws on failure.
void write_file(const std::filesystem::path& file, const std::string& bytes);

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace tav::testing_support
