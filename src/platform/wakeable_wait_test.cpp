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

// Wait returns 0 after a wake and after a timeout alike: only the time waited tells them apart.
// A woken wait ends long before its 30 seconds however busy the machine; one that is not woken
// never ends before its timeout.
TEST(WakeableWait, AWakeIsConsumedOnce) {
  using Clock = std::chrono::steady_clock;
  WakeableWait wait;
  ASSERT_EQ(wait.Failure(), "");
  wait.Wake();
  wait.Wake();
  auto start = Clock::now();
  EXPECT_EQ(wait.Wait(-1, 0, 30s), 0);  // both wakes end this one wait...
  EXPECT_LT(Clock::now() - start, 30s);
  start = Clock::now();
  EXPECT_EQ(wait.Wait(-1, 0, 100ms), 0);  // ...and are gone: this one sleeps its whole timeout
  EXPECT_GE(Clock::now() - start, 100ms);
  std::thread waker([&] { wait.Wake(); });  // still wakeable after both were drained
  start = Clock::now();
  EXPECT_EQ(wait.Wait(-1, 0, 30s), 0);
  EXPECT_LT(Clock::now() - start, 30s);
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
