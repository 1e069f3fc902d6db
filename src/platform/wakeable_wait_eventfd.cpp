// Linux's wakeable wait: one eventfd (a counter; a write never blocks in practice) and ppoll.
// Not the checked ppoll of _FORTIFY_SOURCE: glibc 2.36's calls the 32-bit-time ppoll even where
// time_t has 64 bits, which reads the limit's seconds as seconds and nanoseconds both (a 100 ms
// wait ended at once on armhf). What it checks, the count of descriptors, is fixed here.
#undef _FORTIFY_SOURCE
#include "platform/wakeable_wait.h"

#if defined(__linux__) && !defined(LV_PORTABLE_WAIT)

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace platform {

WakeableWait::WakeableWait() {
  readEnd_ = writeEnd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (readEnd_ < 0) failure_ = std::string("eventfd: ") + std::strerror(errno);
}

WakeableWait::~WakeableWait() {
  if (readEnd_ >= 0) ::close(readEnd_);
}

void WakeableWait::Wake() {
  const std::uint64_t one = 1;
  // The counter cannot overflow (callers wake once per sleep), so a failed write is left alone.
  [[maybe_unused]] ssize_t n = ::write(writeEnd_, &one, sizeof one);
}

short WakeableWait::Wait(int fd, short events, std::chrono::nanoseconds timeout) {
  pollfd watched[2] = {{readEnd_, POLLIN, 0}, {fd, events, 0}};
  const nfds_t count = fd >= 0 && events != 0 ? 2 : 1;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec limit{static_cast<std::time_t>(seconds.count()), static_cast<long>((timeout - seconds).count())};
  const int polled = ::ppoll(watched, count, &limit, nullptr);
  if (polled > 0 && (watched[0].revents & POLLIN) != 0) {
    std::uint64_t drained;
    [[maybe_unused]] ssize_t n = ::read(readEnd_, &drained, sizeof drained);
  }
  return polled > 0 && count == 2 ? watched[1].revents : 0;
}

}  // namespace platform

#endif
