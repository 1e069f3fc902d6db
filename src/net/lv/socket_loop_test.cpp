#include "net/lv/socket_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = SocketLoop::Clock;

struct SocketPair {
  int ends[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  ~SocketPair() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
};

TEST(SocketLoop, PostedHandlersRunBeforeAnyWait) {
  SocketLoop loop;
  ASSERT_FALSE(loop.Failure());
  int ran = 0;
  loop.Post([&] { ++ran; });
  loop.Post([&] { ++ran; });
  // The deadline is far: the step must not sleep when work is queued.
  const auto ready = loop.RunOnce(-1, false, false, Clock::now() + 1h);
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(ready.readable || ready.writable);
}

TEST(SocketLoop, ReportsWhatTheSocketIsReadyFor) {
  SocketLoop loop;
  SocketPair pair;
  const auto soon = [] { return Clock::now() + 10s; };
  EXPECT_TRUE(loop.RunOnce(pair.ends[0], false, true, soon()).writable);
  ASSERT_EQ(::write(pair.ends[1], "x", 1), 1);
  const auto ready = loop.RunOnce(pair.ends[0], true, false, soon());
  EXPECT_TRUE(ready.readable);
  EXPECT_FALSE(ready.writable);  // not asked
}

TEST(SocketLoop, AHungUpSocketNobodyWaitsOnIsLeftOut) {
  SocketLoop loop;
  SocketPair pair;
  ::close(pair.ends[1]);
  pair.ends[1] = -1;
  // Nothing asked: the step sleeps to its deadline instead of returning at once, over and over.
  const auto start = Clock::now();
  EXPECT_FALSE(loop.RunOnce(pair.ends[0], false, false, start + 50ms).readable);
  EXPECT_GE(Clock::now() - start, 50ms);
  // Asked: the hang-up reads as readable, so that the read finds the end of the stream.
  EXPECT_TRUE(loop.RunOnce(pair.ends[0], true, false, Clock::now() + 10s).readable);
}

TEST(SocketLoop, APostFromAnotherThreadWakesTheSleepingDriver) {
  SocketLoop loop;
  SocketPair pair;
  std::atomic<bool> ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(50ms);
    loop.Post([&] { ran = true; });
  });
  const auto start = Clock::now();
  // Sleeps on a socket that never becomes readable, far past the post.
  while (!ran && Clock::now() - start < 30s) loop.RunOnce(pair.ends[0], true, false, start + 30s);
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(Clock::now() - start, 20s);
}

}  // namespace
}  // namespace lv
