// FreeBSD and the BSDs that share its sysctl: the kernel's path of the running program.
#include "platform/executable_path.h"

#if defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)

#include <sys/types.h>
#include <sys/sysctl.h>
#include <limits.h>

#include <cerrno>
#include <cstring>

namespace platform {

ExecutablePath FindExecutablePath() {
#ifdef __NetBSD__
  int name[] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  char self[PATH_MAX];
  std::size_t size = sizeof self;
  if (::sysctl(name, 4, self, &size, nullptr, 0) != 0 || size == 0) return {"", std::strerror(errno)};
  return {std::string(self, ::strnlen(self, size)), ""};
}

}  // namespace platform

#endif
