#include "platform/wakeable_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(WakeableWait, WakeFromAnotherThreadEndsTheWait) {
  WakeableWait wait;
  ASSERT_EQ(wait.Failure(), "");
  std::thread waker([&] { wait.Wake(); });
  EXPECT_EQ(wait.Wait(-1, 0, 1h), 0);  // would sleep an hour without the wake
  waker.join();
}

TEST(WakeableWait, AWakeIsConsumedOnce) {
  WakeableWait wait;
  wait.Wake();
  wait.Wake();
  EXPECT_EQ(wait.Wait(-1, 0, 1h), 0);
  EXPECT_EQ(wait.Wait(-1, 0, 0ms), 0);
  std::thread waker([&] { wait.Wake(); });  // still wakeable after both were drained
  EXPECT_EQ(wait.Wait(-1, 0, 1h), 0);
  waker.join();
}

TEST(WakeableWait, ReportsTheDescriptorsReadiness) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  WakeableWait wait;
  EXPECT_EQ(wait.Wait(ends[0], POLLOUT, 1h) & POLLOUT, POLLOUT);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_EQ(wait.Wait(ends[0], POLLIN, 1h) & POLLIN, POLLIN);
  EXPECT_EQ(wait.Wait(ends[1], POLLIN, 0ms), 0);  // nothing to read on the other end
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace platform
