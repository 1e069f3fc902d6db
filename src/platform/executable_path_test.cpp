/*
 * Checks that FindExecutablePath gives this test binary's own file: no error, an absolute path,
 * and a file that exists.
 */
#include "platform/executable_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace platform {
namespace {

TEST(ExecutablePath, NamesThisTestProgram) {
  const ExecutablePath found = FindExecutablePath();
  ASSERT_EQ(found.error, "");
  ASSERT_TRUE(found.path.starts_with("/")) << found.path;
  EXPECT_TRUE(found.path.ends_with("/lv_platform_test")) << found.path;
  struct stat info{};
  EXPECT_EQ(::stat(found.path.c_str(), &info), 0);
}

}  // namespace
}  // namespace platform
