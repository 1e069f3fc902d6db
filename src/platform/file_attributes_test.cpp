/*
 * Tests the attribute and space calls on a fresh temporary file. Written attribute sets must read
 * back equal and replace what was there, Linux flags must round-trip, and reserving must
 * zero-extend without cutting. A test skips where the system answers ENOTSUP.
 */
#include "platform/file_attributes.h"

#include <fcntl.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

class FileAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "/file_attributes_XXXXXX";
    // mkstemp rewrites the XXXXXX inside path_ itself, so TearDown can unlink the real name.
    fd_ = ::mkstemp(path_.data());
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  std::string path_;
  int fd_ = -1;
};

TEST_F(FileAttributesTest, WrittenAttributesReadBackAndReplaceWhatWasThere) {
  // The second value holds a NUL byte, so values are compared as bytes. Names are given sorted, as
  // ReadFileAttributes returns them.
  FileAttributes first{{{"user.a", "1"}, {"user.b", std::string("\0two", 4)}}, ""};
  const int err = WriteFileAttributes(fd_, first);
  if (err == ENOTSUP) GTEST_SKIP() << "no user attributes on this file system";
  ASSERT_EQ(err, 0);
  FileAttributes got;
  ASSERT_EQ(ReadFileAttributes(fd_, got), 0);
  EXPECT_EQ(got, first);

  // "user.a" goes, "user.b" changes, "user.c" comes.
  FileAttributes second{{{"user.b", "2"}, {"user.c", ""}}, ""};
  ASSERT_EQ(WriteFileAttributes(fd_, second), 0);
  ASSERT_EQ(ReadFileAttributes(fd_, got), 0);
  EXPECT_EQ(got, second);

  // Writing the empty set must remove every attribute left by the previous write.
  ASSERT_EQ(WriteFileAttributes(fd_, {}), 0);
  ASSERT_EQ(ReadFileAttributes(fd_, got), 0);
  EXPECT_EQ(got, FileAttributes{});
}

#if defined(__linux__)
// Flags as chattr sets them; the no-dump flag is one that a file's owner may set.
TEST_F(FileAttributesTest, FlagsAreReadAndWritten) {
  // Starts from the file's present flags, so the no-dump bit is the only difference between the
  // two writes.
  FileAttributes none;
  ASSERT_EQ(ReadFileAttributes(fd_, none), 0);
  FileAttributes noDump = none;
  noDump.flags |= FS_NODUMP_FL;
  const int err = WriteFileAttributes(fd_, noDump);
  // Both codes are accepted: writeFlags maps only ENOTTY to ENOTSUP.
  if (err == ENOTSUP || err == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no flags";
  ASSERT_EQ(err, 0);
  FileAttributes got;
  ASSERT_EQ(ReadFileAttributes(fd_, got), 0);
  EXPECT_EQ(got, noDump);
  ASSERT_EQ(WriteFileAttributes(fd_, none), 0);
  ASSERT_EQ(ReadFileAttributes(fd_, got), 0);
  EXPECT_EQ(got, none);
}
#endif

TEST_F(FileAttributesTest, ReservingExtendsWithZerosAndKeepsTheContent) {
  // Content is written first, so the reservation is seen to keep it.
  ASSERT_EQ(::write(fd_, "old", 3), 3);
  const int err = ReserveFileSpace(fd_, 4096);
  if (err == ENOTSUP) GTEST_SKIP() << "this file system cannot reserve";
  ASSERT_EQ(err, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd_, &st), 0);
  EXPECT_EQ(st.st_size, 4096);
  char head[4] = {};
  ASSERT_EQ(::pread(fd_, head, 4, 0), 4);
  // The old three bytes, then a zero from the extension.
  EXPECT_EQ(std::string(head, 4), std::string("old\0", 4));
  // Shorter than the file: nothing to do, nothing cut.
  ASSERT_EQ(ReserveFileSpace(fd_, 10), 0);
  ASSERT_EQ(::fstat(fd_, &st), 0);
  EXPECT_EQ(st.st_size, 4096);
}

}  // namespace
}  // namespace platform
