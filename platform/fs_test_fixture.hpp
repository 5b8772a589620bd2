#pragma once
// The fixture of the file-system tests: a fresh directory under the temporary directory, removed
// afterwards.

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.hpp"
#include "platform/random.hpp"

namespace platform {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto base = temp_dir();
    ASSERT_TRUE(base.ok()) << base.error().debug();
    root_ = join_path(base.value(), "platform_fs_test_" + std::to_string(secure_random_u64().value_or(0)));
    ASSERT_FALSE(create_dir(root_));
  }
  void TearDown() override {
    if (!root_.empty()) (void)remove_all(root_);
  }
  std::string path(const std::string& name) const { return join_path(root_, name); }

  std::string root_;
};

}  // namespace platform
