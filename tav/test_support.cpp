/*
 * Gives tests a temporary folder that lives as long as its TempDir, and reads and writes whole
 * files in binary mode, so line endings are compared byte for byte.
 */
#include "tav/test_support.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tav::testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device source;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "tav-test-" << std::hex << source() << source();
    fs::path candidate = base / name.str();
    // create_directory reports false for an existing folder, which is someone else's: try again.
    if (fs::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a file that cannot be removed without throwing; an exception
  // leaving a destructor would end the test program.
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late write error shows in the state tested next.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace tav::testing_support
