/*
 * Tests the folder and unnamed-file calls against a fresh temporary folder. A file made by
 * OpenUnnamedFile shows no entry until NameUnnamedFile gives it one, and a name already taken is
 * refused with EEXIST. OpenFolder refuses a path that is not a folder. Where the system or the
 * file system has no unnamed files, the first test is skipped rather than failed.
 */
#include "platform/unnamed_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

// The entry names of `folder` (the iterator leaves out . and ..), so an empty list means the
// unnamed file has no name there yet.
std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
  return found;
}

TEST(UnnamedFiles, AFileWithoutANameTakesOneOnlyWhenAsked) {
  std::string path = ::testing::TempDir() + "/unnamed_XXXXXX";
  ASSERT_NE(::mkdtemp(path.data()), nullptr);
  const int folder = OpenFolder(AT_FDCWD, path.c_str());
  ASSERT_GE(folder, 0) << std::strerror(errno);
  const int fd = OpenUnnamedFile(folder, 0600);
  // ENOTSUP is how OpenUnnamedFile reports that unnamed files cannot be had here; any other error
  // fails below.
  if (fd < 0 && errno == ENOTSUP) {
    ::close(folder);
    std::filesystem::remove_all(path);
    GTEST_SKIP() << "no unnamed files here";
  }
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::write(fd, "whole", 5), 5);
  EXPECT_TRUE(names(path).empty());

  // A name made first, so that naming onto it shows that an existing name is not replaced.
  ASSERT_EQ(::close(::openat(folder, "taken", O_WRONLY | O_CREAT, 0600)), 0);
  EXPECT_EQ(NameUnnamedFile(fd, folder, "taken"), EEXIST);
  ASSERT_EQ(NameUnnamedFile(fd, folder, "named"), 0);
  char got[8] = {};
  const int named = ::openat(folder, "named", O_RDONLY);
  ASSERT_GE(named, 0);
  EXPECT_EQ(::read(named, got, sizeof got), 5);
  EXPECT_STREQ(got, "whole");
  ::close(named);
  ::close(fd);
  ::close(folder);
  std::filesystem::remove_all(path);
}

TEST(UnnamedFiles, AFolderIsOpenedOnlyIfItIsOne) {
  EXPECT_LT(OpenFolder(AT_FDCWD, "/dev/null"), 0);
  EXPECT_EQ(errno, ENOTDIR);
  const int folder = OpenFolder(AT_FDCWD, "/");
  ASSERT_GE(folder, 0);
  struct stat st {};
  EXPECT_EQ(::fstatat(folder, "dev", &st, AT_SYMLINK_NOFOLLOW), 0);
  ::close(folder);
}

}  // namespace
}  // namespace platform
