// Linux: extended attributes through <sys/xattr.h>, the access control list among them
// ("system.posix_acl_access"); space through fallocate, which, unlike glibc's posix_fallocate,
// does not fall back to writing bytes where the file system cannot allocate.
#include "platform/file_attributes.h"
#include "platform/extended_attributes.h"

#if defined(__linux__)

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>

namespace platform {

namespace {

struct Calls {
  int fd;
  static constexpr int absent = ENODATA;
  ssize_t list(char* buffer, std::size_t size) const { return ::flistxattr(fd, buffer, size); }
  ssize_t get(const char* name, void* buffer, std::size_t size) const {
    return ::fgetxattr(fd, name, buffer, size);
  }
  int set(const char* name, const void* value, std::size_t size) const {
    return ::fsetxattr(fd, name, value, size, 0);
  }
  int remove(const char* name) const { return ::fremovexattr(fd, name); }
};

}  // namespace

int ReadFileAttributes(int fd, FileAttributes& attributes) {
  attributes = {};
  return ReadExtendedAttributes(Calls{fd}, attributes.extended);
}

int WriteFileAttributes(int fd, const FileAttributes& attributes) {
  if (const int err = WriteExtendedAttributes(Calls{fd}, attributes.extended)) return err;
  return attributes.acl.empty() ? 0 : ENOTSUP;
}

int ReserveFileSpace(int fd, off_t length) {
  if (length <= 0) return 0;
  while (::fallocate(fd, 0, 0, length) != 0) {
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS ? ENOTSUP : errno;
  }
  return 0;
}

}  // namespace platform

#endif
