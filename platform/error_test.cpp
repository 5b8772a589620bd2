// Tests of platform error values.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.hpp"

namespace platform {
namespace {

#ifdef _WIN32
// GetLastError codes, by number: tests include no system header.
constexpr int kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kNotEnoughMemory = 8,
              kInvalidData = 13, kDiskFull = 112, kInvalidParameter = 87, kBrokenPipe = 109,
              kNotSupported = 50, kAlreadyExists = 183, kNoData = 232, kGenFailure = 31;
// The shared tests need one "exists" and one "not found" code per platform; both branches must map
// to the same kinds, because the expected texts spell the kind words out.
constexpr int kExists = kAlreadyExists, kNotFound = kFileNotFound;
#else
constexpr int kExists = EEXIST, kNotFound = ENOENT;
#endif

TEST(Error, DebugTextDropsEmptyParts) {
  Error with_code = Error::from_os(kExists, "mkdir \"/tmp/x\"");
  // The system's wording differs between platforms, so the expected text takes it from the error
  // itself and fixes only what debug() adds around it.
  EXPECT_EQ(with_code.debug(),
            "mkdir \"/tmp/x\": " + with_code.message + " (os error " + std::to_string(kExists) +
                ", already exists)");
  Error no_context = Error::from_os(kNotFound, "");
  EXPECT_EQ(no_context.debug(),
            no_context.message + " (os error " + std::to_string(kNotFound) + ", not found)");
  // With code 0 the "os error" part goes, while the context prefix stays.
  EXPECT_EQ(Error::custom(ErrorKind::already_exists, "too many temporary files exist", "/tmp")
                .debug(),
            "/tmp: too many temporary files exist (already exists)");
  // The context argument defaults to empty, so the ": " separator must go together with it.
  EXPECT_EQ(Error::custom(ErrorKind::other, "odd").debug(), "odd (other error)");
}

TEST(Error, OsCodesMapToKindsAndSystemText) {
  struct Case {
    int code;
    ErrorKind kind;
  };
#ifdef _WIN32
  // Two codes for one kind, such as 2 and 3 for not_found, check that grouped case labels stay
  // together; the last row checks the fallback to `other`.
  const Case cases[] = {
      {kFileNotFound, ErrorKind::not_found},      {kPathNotFound, ErrorKind::not_found},
      {kAccessDenied, ErrorKind::permission_denied}, {kAlreadyExists, ErrorKind::already_exists},
      {kBrokenPipe, ErrorKind::broken_pipe},      {kNoData, ErrorKind::broken_pipe},
      {kInvalidParameter, ErrorKind::invalid_input}, {kInvalidData, ErrorKind::invalid_data},
      {kNotEnoughMemory, ErrorKind::out_of_memory}, {kDiskFull, ErrorKind::storage_full},
      {kNotSupported, ErrorKind::unsupported},    {kGenFailure, ErrorKind::other},
  };
#else
  // EIO has no case of its own in the mapping and so stands for the codes that fall through to
  // `other`.
  const Case cases[] = {
      {ENOENT, ErrorKind::not_found},        {EACCES, ErrorKind::permission_denied},
      {EPERM, ErrorKind::permission_denied}, {EEXIST, ErrorKind::already_exists},
      {EAGAIN, ErrorKind::would_block},      {EPIPE, ErrorKind::broken_pipe},
      {EINVAL, ErrorKind::invalid_input},    {EINTR, ErrorKind::interrupted},
      {ENOMEM, ErrorKind::out_of_memory},    {ENOSPC, ErrorKind::storage_full},
      {ENOSYS, ErrorKind::unsupported},      {EIO, ErrorKind::other},
  };
#endif
  for (const Case& c : cases) {
    Error error = Error::from_os(c.code, "call");
    EXPECT_EQ(error.code, c.code);
    // The code is streamed into the failure text because the checks share one loop, and the line
    // number alone would not tell which row failed.
    EXPECT_EQ(error.kind, c.kind) << c.code;
    EXPECT_FALSE(error.message.empty()) << c.code;
    EXPECT_EQ(error.context, "call");
    // The system's text is one line: no line end may leak into a report.
    EXPECT_EQ(error.message.find_first_of("\r\n"), std::string::npos) << error.message;
  }
#ifndef _WIN32
  // The exact wording is compared only here, off Windows, where the program starts in the "C"
  // locale and strerror_r gives English text.
  EXPECT_EQ(Error::from_os(EEXIST, "").message, "File exists");
#endif
  // A code the system has no text for still gets one.
  EXPECT_FALSE(Error::from_os(99999, "").message.empty());
}

// The argument's type picks the alternative: an int fills the value, an Error the error. The
// ASSERT checks come first because reading the alternative that is not held throws
// std::bad_variant_access.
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
