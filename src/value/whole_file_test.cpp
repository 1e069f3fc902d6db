#include "value/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace value {
namespace {

TEST(WholeFile, ReadsAndReportsFailures) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string path = (dir / ("whole_file_test_" + std::to_string(::getpid()))).string();
  const std::string content = std::string(200000, 'x') + "end\n";
  std::ofstream(path, std::ios::binary) << content;
  EXPECT_EQ(ReadFile(path, parameterLimit), content);
  std::remove(path.c_str());

  EXPECT_EQ(ReadFile(path, parameterLimit).error().text(), "open " + path + ": No such file or directory");
  EXPECT_EQ(ReadFile(dir.string(), parameterLimit).error().text(), "read " + dir.string() + ": Is a directory");
  EXPECT_EQ(ReadFile(std::string("/tmp/a\0b", 8), parameterLimit).error().text(),
            "open \"/tmp/a\\x00b\": invalid path");
}

// A regular file is refused by its size before it is read; an endless stream after `limit`
// bytes. Exactly `limit` bytes are still accepted.
TEST(WholeFile, EnforcesTheLimit) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("whole_file_limit_" + std::to_string(::getpid()))).string();
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  struct Case {
    std::string file;
    std::size_t limit;
    std::string error;  // empty: read whole
  };
  const Case cases[] = {
      {path, 100, ""},
      {path, 99, "read " + path + ": larger than the limit of 99 bytes"},
      {"/dev/zero", 1, "read /dev/zero: larger than the limit of 1 byte"},
      {"/dev/zero", 100000, "read /dev/zero: larger than the limit of 100000 bytes"},
      {"/dev/zero", std::size_t{3} << 20, "read /dev/zero: larger than the limit of 3 MiB"},
  };
  for (const Case& c : cases) {
    auto got = ReadFile(c.file, c.limit);
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.file;
    } else {
      ASSERT_FALSE(got.has_value()) << c.file << " " << c.limit;
      EXPECT_EQ(got.error().text(), c.error);
    }
  }
  std::remove(path.c_str());
  EXPECT_EQ(TooLarge("x", parameterLimit).text(), "read x: larger than the limit of 1 GiB");
  EXPECT_EQ(TooLarge("x", credentialLimit).text(), "read x: larger than the limit of 16 MiB");

  const int fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadAll(fd, "/dev/stdin", 65536 * 2 + 1).error().text(),
            "read /dev/stdin: larger than the limit of 131073 bytes");
  ::close(fd);
}

// A file past the limit is refused by its size, not read: also one past 4 GiB, whose size a
// 32-bit size_t would wrap (5 GiB to exactly 1 GiB), and past 2 GiB, which a 32-bit off_t cannot
// give at all. Sparse files, so the test writes nothing; nothing read leaves the offset at 0.
TEST(WholeFile, RefusesAHugeFileBeforeReading) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("whole_file_huge_" + std::to_string(::getpid()))).string();
  for (std::int64_t size : {std::int64_t{5} << 30, std::int64_t{3} << 30, (std::int64_t{1} << 30) + 1}) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << size;
    auto got = ReadAll(fd, "huge", parameterLimit);
    ASSERT_FALSE(got.has_value()) << size;
    EXPECT_EQ(got.error().text(), "read huge: larger than the limit of 1 GiB") << size;
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << size;
    ::close(fd);
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace value
