// Linux has O_TMPFILE and names such a file through its /proc link (or, for a process that may,
// by the descriptor itself); O_PATH opens a folder without reading it. Elsewhere a folder that
// may not be read is opened for searching where the system can (O_SEARCH), and files have names
// from the start.
#include "platform/unnamed_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

int OpenFolder(int at, const char* path) {
#if defined(O_PATH)
  constexpr int how = O_PATH;
#elif defined(O_SEARCH)
  constexpr int how = O_SEARCH;
#else
  constexpr int how = O_RDONLY;
#endif
  return ::openat(at, path, how | O_DIRECTORY | O_CLOEXEC);
}

#if defined(O_TMPFILE)

int OpenUnnamedFile(int folder, mode_t mode) {
  // Without /proc only a privileged process could name the file: one with a name is better.
  if (::access("/proc/self/fd", X_OK) != 0) return errno = ENOTSUP, -1;
  const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  // A file system without unnamed files (EOPNOTSUPP), or a kernel older than them, which takes
  // the flag for O_DIRECTORY (EISDIR) or refuses it (EINVAL).
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = ENOTSUP;
  return fd;
}

int NameUnnamedFile(int fd, int folder, const char* name) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, link.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  const int err = errno;
  if (err == ENOENT && ::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
  return err;
}

#else

int OpenUnnamedFile(int, mode_t) { return errno = ENOTSUP, -1; }

int NameUnnamedFile(int, int, const char*) { return ENOTSUP; }

#endif

}  // namespace platform
