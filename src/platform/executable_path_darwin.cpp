// macOS: dyld's record of the path the program was started by, with its links resolved.
#include "platform/executable_path.h"

#ifdef __APPLE__

#include <limits.h>
#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

ExecutablePath FindExecutablePath() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> started(size + 1);
  if (_NSGetExecutablePath(started.data(), &size) != 0) return {"", "unusable name"};
  char real[PATH_MAX];
  if (::realpath(started.data(), real) == nullptr) return {"", std::strerror(errno)};
  return {real, ""};
}

}  // namespace platform

#endif
