/*
 * Implements one loop step: a lock-guarded queue of posted closures plus the sleeping_ and rung_
 * flags, which let Post wake the poll at most once per sleep. RunOnce either drains the queue
 * without polling, or polls, clears the flags and drains whatever arrived meanwhile.
 */
#include "net/lv/socket_loop.h"

#include <poll.h>

#include <algorithm>

namespace lv {

SocketLoop::SocketLoop() {
  if (!wait_.Failure().empty()) failure_ = value::Error(wait_.Failure());
}

void SocketLoop::Post(std::function<void()> handler) {
  bool ring;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(handler));
    // Rings only while a driver sleeps and no wake has been sent yet, so many posts during one
    // sleep cost one wake.
    ring = sleeping_ && !rung_;
    rung_ = rung_ || ring;
  }
  if (ring) wait_.Wake();
}

bool SocketLoop::runPosted() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock and running outside it lets handlers Post without deadlock; their
    // posts wait for the next step.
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
    // Set under the same lock Post takes, so a post arriving before the poll still wakes it.
    sleeping_ = idle;
  }
  if (!idle) {
    runPosted();
    return {};
  }

  short events = 0;
  if (read) events |= POLLIN;
  if (write) events |= POLLOUT;
  // A far deadline is slept in parts; the caller comes back for the rest.
  const auto left = std::clamp<Clock::duration>(deadline - Clock::now(), Clock::duration::zero(), std::chrono::hours(1));
  const short seenEvents = wait_.Wait(fd, events, left);

  {
    std::lock_guard lock(mutex_);
    sleeping_ = false;
    rung_ = false;
  }
  // A wake that lands after this only ends the next step early.
  runPosted();

  Readiness seen;
  // Error states mark the socket both readable and writable, so the caller's next read or write
  // reports the failure.
  const bool broken = (seenEvents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  seen.readable = broken || (seenEvents & POLLIN) != 0;
  seen.writable = broken || (seenEvents & POLLOUT) != 0;
  return seen;
}

}  // namespace lv
