#pragma once
// Which signals end lvctl, in one list for everything that must tidy up before it ends (a
// temporary file removed, a terminal's echo restored).
//
// The list holds the signals whose default action ends the process and that a program may catch.
// First those that someone else sends: a user's ^C and ^\, a closed terminal, a service
// manager, a timer, a CPU limit. Holding these for a moment is harmless, so a step that must not
// be cut in two holds them (HeldSignals). Then those that the process raises by what it does
// itself: a write to a closed pipe, the file size limit, an abort (out of memory past every
// handler). Holding one of these only delays an end that has already been decided, so they are
// caught but never held. Faults (SIGSEGV, SIGBUS...) are left alone: after one nothing is sound
// enough to tidy up with. SIGKILL and SIGSTOP cannot be caught at all.
#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <iterator>
#include <span>

namespace platform {

inline constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                        SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGXFSZ, SIGABRT};
inline constexpr std::size_t raisedByItself = 3;  // the last three

// Those that someone else sends.
inline constexpr std::span<const int> sentSignals(endingSignals, std::size(endingSignals) - raisedByItself);

// Blocks the sent signals (or the given ones) for its lifetime; one that arrives meanwhile is
// delivered after. Blocking in this thread holds a signal for the process only while it has no
// other thread, which is how lvctl writes files.
class HeldSignals {
 public:
  explicit HeldSignals(std::span<const int> signals = sentSignals) {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : signals) ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace platform
