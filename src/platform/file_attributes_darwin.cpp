// macOS: extended attributes through <sys/xattr.h>, whose calls take a position and options; the
// access control list is not listed among them, so it travels as its text form.
#include "platform/file_attributes.h"
#include "platform/extended_attributes.h"

#if defined(__APPLE__)

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/xattr.h>

#include <cerrno>

namespace platform {

namespace {

struct Calls {
  int fd;
  static constexpr int absent = ENOATTR;
  ssize_t list(char* buffer, std::size_t size) const { return ::flistxattr(fd, buffer, size, 0); }
  ssize_t get(const char* name, void* buffer, std::size_t size) const {
    return ::fgetxattr(fd, name, buffer, size, 0, 0);
  }
  int set(const char* name, const void* value, std::size_t size) const {
    return ::fsetxattr(fd, name, value, size, 0, 0);
  }
  int remove(const char* name) const { return ::fremovexattr(fd, name, 0); }
};

}  // namespace

int ReadFileAttributes(int fd, FileAttributes& attributes) {
  attributes = {};
  if (const int err = ReadExtendedAttributes(Calls{fd}, attributes.extended)) return err;
  if (acl_t acl = ::acl_get_fd_np(fd, ACL_TYPE_EXTENDED)) {
    ssize_t length = 0;
    char* text = ::acl_to_text(acl, &length);
    ::acl_free(acl);
    if (text == nullptr) return errno;
    attributes.acl.assign(text, static_cast<std::size_t>(length));
    ::acl_free(text);
  } else if (errno != ENOENT && errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

int WriteFileAttributes(int fd, const FileAttributes& attributes) {
  if (const int err = WriteExtendedAttributes(Calls{fd}, attributes.extended)) return err;
  acl_t acl = attributes.acl.empty() ? ::acl_init(0) : ::acl_from_text(attributes.acl.c_str());
  if (acl == nullptr) return errno;
  const int set = ::acl_set_fd_np(fd, acl, ACL_TYPE_EXTENDED);
  const int err = errno;
  ::acl_free(acl);
  return set == 0 || (attributes.acl.empty() && err == ENOTSUP) ? 0 : err;
}

// No posix_fallocate here; F_PREALLOCATE reserves blocks past the end without the guarantee
// that later writes into them succeed on a copy-on-write file system. The caller's own way
// (writing the new tail first) is the sounder one.
int ReserveFileSpace(int, off_t) { return ENOTSUP; }

}  // namespace platform

#endif
