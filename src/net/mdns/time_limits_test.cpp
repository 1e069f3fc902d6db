// The time limits of browsing and resolving, shortened through their parameters: the program's
// 30 seconds are waited out end to end only by the integration tests of the plain stage.
// Everything here multicasts, so it runs on a thread of its own in a private network namespace
// whose one interface, the loopback, is made to multicast: nothing leaves it.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "net/mdns/browse.h"
#include "net/mdns/resolve.h"

namespace mdns {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs `body` in a private network namespace; returns why it could not, or nothing when it ran.
template <class Body>
std::optional<std::string> inPrivateNetwork(Body body) {
  std::optional<std::string> unable;
  std::thread isolated([&] {
    // A network namespace belongs to the thread that unshares it.
    if (::unshare(CLONE_NEWNET) != 0) {
      unable = std::string("cannot make a private network namespace: ") + std::strerror(errno);
      return;
    }
    std::error_code error;
    if (std::filesystem::read_symlink("/proc/thread-self/ns/net", error) ==
        std::filesystem::read_symlink("/proc/self/ns/net", error)) {
      unable = "unshare did not give a private network namespace";
      return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP | IFF_MULTICAST, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0) ::close(fd);
    if (!up) {
      unable = std::string("cannot bring the loopback interface up: ") + std::strerror(errno);
      return;
    }
    body();
  });
  isolated.join();
  return unable;
}

TEST(TimeLimits, BrowsingWithoutAnswersEndsAtItsLimit) {
  value::Result<void> browsed;
  int delivered = 0;
  Clock::duration took{};
  auto unable = inPrivateNetwork([&] {
    const auto start = Clock::now();
    browsed = BrowseServices(300ms, "", "_lv._tcp.", [&](const ServiceAnswer&) { ++delivered; });
    took = Clock::now() - start;
  });
  if (unable) GTEST_SKIP() << *unable;
  ASSERT_TRUE(browsed) << browsed.error().text();
  EXPECT_EQ(delivered, 0);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 20s);  // the limit, not some other one, ended it
}

TEST(TimeLimits, ResolvingANameNobodyAnnouncesFailsAtItsLimit) {
  std::optional<value::Result<std::vector<asio::ip::tcp::endpoint>>> found;
  Clock::duration took{};
  auto unable = inPrivateNetwork([&] {
    const auto start = Clock::now();
    found = ResolveService(300ms, "_lv._tcp.", "nobody", "local.");
    took = Clock::now() - start;
  });
  if (unable) GTEST_SKIP() << *unable;
  ASSERT_TRUE(found);
  ASSERT_FALSE(*found);
  EXPECT_EQ(found->error().text(), "context deadline exceeded");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 20s);
}

}  // namespace
}  // namespace mdns
