#include "value/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
  EXPECT_EQ(ReadFile(path), content);
  std::remove(path.c_str());

  EXPECT_EQ(ReadFile(path).error().text(), "open " + path + ": No such file or directory");
  EXPECT_EQ(ReadFile(dir.string()).error().text(), "read " + dir.string() + ": Is a directory");
  EXPECT_EQ(ReadFile(std::string("/tmp/a\0b", 8)).error().text(), "open \"/tmp/a\\x00b\": invalid path");
}

}  // namespace
}  // namespace value
