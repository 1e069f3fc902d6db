// The wakeable wait of systems without eventfd: a self-pipe, both ends non-blocking, and poll.
// A wake that finds the pipe full is already pending, so it is dropped.
#include "platform/wakeable_wait.h"

#if !defined(__linux__) || defined(LV_PORTABLE_WAIT)

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// Sets O_NONBLOCK among the status flags and FD_CLOEXEC among the descriptor flags; false at the
// first fcntl that fails, which leaves its errno for the constructor's message.
bool nonBlockingCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

WakeableWait::WakeableWait() {
  int ends[2];
  if (::pipe(ends) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  if (!nonBlockingCloseOnExec(readEnd_) || !nonBlockingCloseOnExec(writeEnd_))
    failure_ = std::string("pipe: ") + std::strerror(errno);
}

WakeableWait::~WakeableWait() {
  if (readEnd_ >= 0) ::close(readEnd_);
  if (writeEnd_ >= 0) ::close(writeEnd_);
}

void WakeableWait::Wake() {
  const char one = 1;
  // The end is non-blocking, so a wake that finds the pipe full gets EAGAIN instead of stalling
  // the caller; the bytes already there keep that wake pending.
  [[maybe_unused]] ssize_t n = ::write(writeEnd_, &one, 1);
}

short WakeableWait::Wait(int fd, short events, std::chrono::nanoseconds timeout) {
  pollfd watched[2] = {{readEnd_, POLLIN, 0}, {fd, events, 0}};
  const nfds_t count = fd >= 0 && events != 0 ? 2 : 1;
  // Rounded up, so 1.2 ms becomes 2 and poll never returns before the deadline; clamped because
  // poll takes an int, and a negative count would make it wait forever.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  const int polled = ::poll(watched, count, static_cast<int>(std::clamp<long long>(milliseconds, 0, INT_MAX)));
  if (polled > 0 && (watched[0].revents & POLLIN) != 0) {
    // Reads until the pipe is empty (EAGAIN ends the loop), so this one wait consumes every wake
    // written so far.
    char drained[64];
    while (::read(readEnd_, drained, sizeof drained) > 0) {
    }
  }
  return polled > 0 && count == 2 ? watched[1].revents : 0;
}

}  // namespace platform

#endif
