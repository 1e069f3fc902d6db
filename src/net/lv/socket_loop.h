#pragma once
// The session's I/O loop: closures posted from any thread, and one connected socket watched for
// readiness, both served by whichever thread drives, one step at a time.
//
// Waiting is one poll of the socket and a wakeable wait (platform/wakeable_wait.h). A post
// wakes it only while the driver sleeps in that poll, so the usual step of a run (send, sleep
// until the reply is readable, read it) costs no system call beyond the poll itself: nothing is
// registered or re-armed.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/wakeable_wait.h"
#include "value/error.h"

namespace lv {

class SocketLoop {
 public:
  using Clock = std::chrono::steady_clock;

  SocketLoop();
  SocketLoop(const SocketLoop&) = delete;
  SocketLoop& operator=(const SocketLoop&) = delete;

  // Set when the loop could not be made; it must not be run then.
  const std::optional<value::Error>& Failure() const { return failure_; }

  // Runs `handler` on the driving thread at its next step; wakes a driver asleep in the poll.
  void Post(std::function<void()> handler);

  struct Readiness {
    bool readable = false;  // also on hang-up or a socket error, so that the read finds out
    bool writable = false;
  };

  // One step: runs what was posted, if anything was; otherwise sleeps until `fd` is ready for
  // what `read` and `write` ask, something is posted or the deadline passes, then runs what was
  // posted meanwhile. Returns what the poll saw of the socket; a handler run after the poll may
  // have changed the socket since. The socket is left out of the poll when nothing is asked of
  // it (or `fd` < 0), so a hung-up socket that nobody waits on cannot make the step spin.
  Readiness RunOnce(int fd, bool read, bool write, Clock::time_point deadline);

 private:
  // Runs and forgets everything posted so far; false when there was nothing.
  bool runPosted();

  std::optional<value::Error> failure_;
  platform::WakeableWait wait_;
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  bool sleeping_ = false;  // a driver is in the poll, or about to be
  bool rung_ = false;      // the wait was woken since the driver went to sleep
};

}  // namespace lv
