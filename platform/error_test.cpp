// Tests of platform error values.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.hpp"

namespace platform {
namespace {

TEST(Error, DebugTextDropsEmptyParts) {
  Error with_code = Error::from_os(EEXIST, "mkdir \"/tmp/x\"");
  EXPECT_EQ(with_code.debug(),
            "mkdir \"/tmp/x\": " + with_code.message + " (os error " + std::to_string(EEXIST) +
                ", already exists)");
  Error no_context = Error::from_os(ENOENT, "");
  EXPECT_EQ(no_context.debug(),
            no_context.message + " (os error " + std::to_string(ENOENT) + ", not found)");
  EXPECT_EQ(Error::custom(ErrorKind::already_exists, "too many temporary files exist", "/tmp")
                .debug(),
            "/tmp: too many temporary files exist (already exists)");
  EXPECT_EQ(Error::custom(ErrorKind::other, "odd").debug(), "odd (other error)");
}

TEST(Error, OsCodesMapToKindsAndSystemText) {
  struct Case {
    int code;
    ErrorKind kind;
  };
  const Case cases[] = {
      {ENOENT, ErrorKind::not_found},        {EACCES, ErrorKind::permission_denied},
      {EPERM, ErrorKind::permission_denied}, {EEXIST, ErrorKind::already_exists},
      {EAGAIN, ErrorKind::would_block},      {EPIPE, ErrorKind::broken_pipe},
      {EINVAL, ErrorKind::invalid_input},    {EINTR, ErrorKind::interrupted},
      {ENOMEM, ErrorKind::out_of_memory},    {ENOSPC, ErrorKind::storage_full},
      {ENOSYS, ErrorKind::unsupported},      {EIO, ErrorKind::other},
  };
  for (const Case& c : cases) {
    Error error = Error::from_os(c.code, "call");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.kind, c.kind) << c.code;
    EXPECT_FALSE(error.message.empty()) << c.code;
    EXPECT_EQ(error.context, "call");
  }
  EXPECT_EQ(Error::from_os(EEXIST, "").message, "File exists");
  // A code the system has no text for still gets one.
  EXPECT_FALSE(Error::from_os(99999, "").message.empty());
}

TEST(Error, ResultHoldsValueOrError) {
  Result<int> value(7);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), 7);
  Result<int> error(Error::custom(ErrorKind::other, "no"));
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message, "no");
}

}  // namespace
}  // namespace platform
