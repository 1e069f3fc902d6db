#include "net/lv/socket_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace lv {

SocketLoop::SocketLoop() {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) failure_ = value::Error(std::string("eventfd: ") + std::strerror(errno));
}

SocketLoop::~SocketLoop() {
  if (wake_ >= 0) ::close(wake_);
}

void SocketLoop::Post(std::function<void()> handler) {
  bool ring;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(handler));
    ring = sleeping_ && !rung_;
    rung_ = rung_ || ring;
  }
  if (ring) {
    const std::uint64_t one = 1;
    // The counter cannot overflow (one write per sleep), so a failed write is left alone.
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }
}

bool SocketLoop::runPosted() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(posted_);
  }
  for (auto& handler : ready) handler();
  return !ready.empty();
}

SocketLoop::Readiness SocketLoop::RunOnce(int fd, bool read, bool write, Clock::time_point deadline) {
  bool idle;
  {
    std::lock_guard lock(mutex_);
    idle = posted_.empty();
    sleeping_ = idle;
  }
  if (!idle) {
    runPosted();
    return {};
  }

  pollfd watched[2] = {{wake_, POLLIN, 0}, {fd, 0, 0}};
  if (read) watched[1].events |= POLLIN;
  if (write) watched[1].events |= POLLOUT;
  const nfds_t count = fd >= 0 && watched[1].events != 0 ? 2 : 1;
  // A far deadline is slept in parts; the caller comes back for the rest.
  const auto left = std::clamp<Clock::duration>(deadline - Clock::now(), Clock::duration::zero(), std::chrono::hours(1));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec timeout{seconds.count(), std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count()};
  const int polled = ::ppoll(watched, count, &timeout, nullptr);

  {
    std::lock_guard lock(mutex_);
    sleeping_ = false;
    rung_ = false;
  }
  // A ring that lands after this only wakes the next step early, which then drains it.
  if (polled > 0 && (watched[0].revents & POLLIN) != 0) {
    std::uint64_t drained;
    [[maybe_unused]] ssize_t n = ::read(wake_, &drained, sizeof drained);
  }
  runPosted();

  Readiness seen;
  if (polled > 0 && count == 2) {
    const short events = watched[1].revents;
    const bool broken = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    seen.readable = broken || (events & POLLIN) != 0;
    seen.writable = broken || (events & POLLOUT) != 0;
  }
  return seen;
}

}  // namespace lv
