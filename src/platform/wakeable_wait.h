#pragma once
// A sleep on one descriptor that another thread can cut short: the session loop's wait.
// Linux: an eventfd and ppoll, whose timeout is in nanoseconds. Elsewhere (and on Linux with
// LV_PORTABLE_WAIT): a non-blocking self-pipe and poll, whose timeout is rounded up to the
// next millisecond so that a wait never ends before its deadline.
#include <chrono>
#include <string>

namespace platform {

class WakeableWait {
 public:
  WakeableWait();
  ~WakeableWait();
  WakeableWait(const WakeableWait&) = delete;
  WakeableWait& operator=(const WakeableWait&) = delete;

  // Why the wait could not be made ("eventfd: ..."); empty when it was. It must not be used then.
  const std::string& Failure() const { return failure_; }

  // Ends the wait in progress, or the next one, early. Any thread may call it.
  void Wake();

  // Sleeps until `fd` shows one of `events` (poll's POLLIN, POLLOUT), Wake() is called or
  // `timeout` passes; `fd` is left out when it is negative or `events` is 0. Consumes a wake.
  // Returns the poll's revents of `fd`: 0 when it was not ready.
  short Wait(int fd, short events, std::chrono::nanoseconds timeout);

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;  // the same descriptor as readEnd_ for an eventfd
  std::string failure_;
};

}  // namespace platform
