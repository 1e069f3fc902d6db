#pragma once
// What a file carries beside its content and mode: extended attributes, the access control
// list and the flags that chattr sets (append-only, no-dump...). Replacing a file by renaming a new one over it keeps these only when they are copied,
// and each system keeps them its own way.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct FileAttributes {
  // Extended attributes by name, sorted. On Linux the access control list is one of them.
  std::vector<std::pair<std::string, std::string>> extended;
  std::string acl;  // where the list is not an extended attribute (macOS): its text form
  // The file's own flags that the system lets a program set (Linux's FS_IOC_GETFLAGS); 0 where
  // the file system has none.
  unsigned flags = 0;
  bool operator==(const FileAttributes&) const = default;
};

// Those of an open file that this process may read. Returns 0 or the errno value; a file system
// that keeps none gives an empty set and 0.
int ReadFileAttributes(int fd, FileAttributes& attributes);

// Makes an open file carry exactly `attributes`: sets each and removes what else it carries.
// Returns 0 or the errno value.
int WriteFileAttributes(int fd, const FileAttributes& attributes);

// Allocates the blocks of an open file up to `length` bytes, extending it with zeros if it is
// shorter, so that writing up to there cannot fail for want of space. Returns 0, ENOTSUP where
// the system or the file system cannot reserve, or another errno value (ENOSPC, EFBIG).
int ReserveFileSpace(int fd, off_t length);

}  // namespace platform
