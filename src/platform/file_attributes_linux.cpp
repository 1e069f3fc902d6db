// Linux: extended attributes through <sys/xattr.h>, the access control list among them
// ("system.posix_acl_access"); the flags through FS_IOC_GETFLAGS and FS_IOC_SETFLAGS; space through fallocate, which, unlike glibc's posix_fallocate,
// does not fall back to writing bytes where the file system cannot allocate.
#include "platform/file_attributes.h"
#include "platform/extended_attributes.h"

#if defined(__linux__)

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

// The flags that belong to one file and that chattr sets; those of folders, and those the file
// system keeps for itself (extents, inline data), are not ours to copy.
constexpr unsigned fileFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
                               FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL |
                               FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

// All the file's flags: 0 where its file system has none.
int readFlags(int fd, unsigned& flags) {
  int got = 0;  // the kernel reads and writes an int, whatever the request's type says
  if (::ioctl(fd, FS_IOC_GETFLAGS, &got) != 0) {
    flags = 0;
    return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS ? 0 : errno;
  }
  flags = static_cast<unsigned>(got);
  return 0;
}

int writeFlags(int fd, unsigned wanted) {
  unsigned now = 0;
  if (const int err = readFlags(fd, now)) return err;
  const unsigned flags = (now & ~fileFlags) | wanted;
  if (flags == now) return 0;
  int set = static_cast<int>(flags);
  if (::ioctl(fd, FS_IOC_SETFLAGS, &set) != 0) return errno == ENOTTY ? ENOTSUP : errno;
  return 0;
}

}  // namespace

int ReadFileAttributes(int fd, FileAttributes& attributes) {
  attributes = {};
  if (const int err = ReadExtendedAttributes(Calls{fd}, attributes.extended)) return err;
  if (const int err = readFlags(fd, attributes.flags)) return err;
  attributes.flags &= fileFlags;
  return 0;
}

int WriteFileAttributes(int fd, const FileAttributes& attributes) {
  if (const int err = WriteExtendedAttributes(Calls{fd}, attributes.extended)) return err;
  if (!attributes.acl.empty()) return ENOTSUP;
  // Last: an append-only or immutable flag would refuse what follows.
  return writeFlags(fd, attributes.flags & fileFlags);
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
