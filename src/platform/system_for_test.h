#pragma once
// What tests need of the system that the systems spell differently: the header of openpty and
// the scheduler state of a thread. Header-only, for tests: the program itself never needs them.
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#if defined(__APPLE__)
#include <util.h>
#elif defined(__FreeBSD__)
#include <libutil.h>
#else
#include <pty.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace platform {

// The calling thread's id as ThreadState takes it, or -1 where there is none.
inline long CurrentThreadId() {
#if defined(__linux__)
  return ::syscall(SYS_gettid);
#else
  return -1;
#endif
}

// The scheduler's state of thread `tid` of this process ('S' while it sleeps in a system call);
// none where the system does not tell it (only Linux's /proc does).
inline std::optional<char> ThreadState(long tid) {
  if (tid < 0) return std::nullopt;
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto end = line.rfind(')');  // the name in parentheses may hold anything
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

}  // namespace platform
