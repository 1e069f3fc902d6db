#include "platform/sockets.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// The kernel holds what was written until the peer reads it; then nothing is left.
TEST(Sockets, UnsentBytesFallToNothingOnceThePeerReads) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const auto before = UnsentBytes(ends[0]);
  if (!before) {
    ::close(ends[0]);
    ::close(ends[1]);
    GTEST_SKIP() << "this system cannot tell what a socket still holds";
  }
  EXPECT_EQ(*before, 0u);
  const std::string data(10000, 'x');
  ASSERT_EQ(::write(ends[0], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  const auto held = UnsentBytes(ends[0]);
  ASSERT_TRUE(held.has_value());
  EXPECT_GE(*held, data.size());  // the kernel may count its own bookkeeping too
  char buffer[4096];
  for (std::size_t read = 0; read < data.size();) {
    const ssize_t n = ::read(ends[1], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    read += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(UnsentBytes(ends[0]), std::optional<std::size_t>(0));
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(UnsentBytes(-1), std::nullopt);
}

}  // namespace
}  // namespace platform
