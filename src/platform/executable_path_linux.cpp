// Linux: the kernel's link to the running program's file.
#include "platform/executable_path.h"

#ifdef __linux__

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

ExecutablePath FindExecutablePath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof self)
    return {"", n < 0 ? std::strerror(errno) : "unusable name"};
  return {std::string(self, static_cast<std::size_t>(n)), ""};
}

}  // namespace platform

#endif
