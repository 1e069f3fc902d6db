// The BSDs and other systems: their extended attributes (extattr_*) and access control lists
// are not read here, so a file is taken to carry none, as before; space through posix_fallocate
// where the system has it.
#include "platform/file_attributes.h"

#if !defined(__linux__) && !defined(__APPLE__)

#include <fcntl.h>

#include <cerrno>

namespace platform {

int ReadFileAttributes(int, FileAttributes& attributes) {
  attributes = {};
  return 0;
}

int WriteFileAttributes(int, const FileAttributes& attributes) {
  return attributes == FileAttributes{} ? 0 : ENOTSUP;
}

int ReserveFileSpace(int fd, off_t length) {
  if (length <= 0) return 0;
#if defined(__FreeBSD__) || defined(__NetBSD__) || defined(__DragonFly__)
  const int err = ::posix_fallocate(fd, 0, length);
  // EINVAL: the file system cannot (ZFS).
  return err == EINVAL || err == EOPNOTSUPP ? ENOTSUP : err;
#else
  (void)fd;
  return ENOTSUP;
#endif
}

}  // namespace platform

#endif
