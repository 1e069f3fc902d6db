#include "net/lv/socket_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/system_for_test.h"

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

// The post must find the driver asleep in its poll, or the step would run it without the wake:
// the poster waits until the driving thread has entered the step and sleeps.
TEST(SocketLoop, APostFromAnotherThreadWakesTheSleepingDriver) {
  const long driver = platform::CurrentThreadId();
  if (!platform::ThreadState(driver)) GTEST_SKIP() << "the system does not tell a thread's state";
  SocketLoop loop;
  SocketPair pair;
  std::atomic<bool> stepping = false, ran = false, sawSleep = false;
  std::thread poster([&] {
    const auto give_up = Clock::now() + 20s;
    while (!stepping && Clock::now() < give_up) std::this_thread::yield();
    // Between entering the step and its poll the driver takes an uncontended lock and nothing
    // else: sleeping now is sleeping in the poll.
    while (platform::ThreadState(driver) != 'S' && Clock::now() < give_up) std::this_thread::yield();
    sawSleep = platform::ThreadState(driver) == 'S';
    loop.Post([&] { ran = true; });
  });
  const auto start = Clock::now();
  stepping = true;
  // One step, on a socket that never becomes readable: only the post's wake ends it early.
  loop.RunOnce(pair.ends[0], true, false, start + 30s);
  const auto slept = Clock::now() - start;
  poster.join();
  ASSERT_TRUE(sawSleep) << "the driver was never seen asleep";
  EXPECT_TRUE(ran);
  EXPECT_LT(slept, 25s);
}

}  // namespace
}  // namespace lv
