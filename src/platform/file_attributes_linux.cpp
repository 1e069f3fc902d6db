// Linux: extended attributes through <sys/xattr.h>, the access control list among them
// ("system.posix_acl_access"); space through fallocate, which, unlike glibc's posix_fallocate,
// does not fall back to writing bytes where the file system cannot allocate.
#include "platform/file_attributes.h"
#include "platform/attribute_names.h"

#if defined(__linux__)

#include <fcntl.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

int listNames(int fd, std::vector<std::string>& names) {
  return ListAttributeNames([fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); }, names);
}

}  // namespace

int ReadFileAttributes(int fd, FileAttributes& attributes) {
  attributes = {};
  std::vector<std::string> names;
  if (const int err = listNames(fd, names)) return err;
  std::sort(names.begin(), names.end());
  for (auto& name : names) {
    std::string value;
    for (int attempt = 0;; ++attempt) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // removed meanwhile
      if (size < 0) return errno;
      value.assign(static_cast<std::size_t>(size), '\0');
      const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        attributes.extended.emplace_back(name, std::move(value));
        break;
      }
      if (errno != ERANGE || attempt == 8) return errno;
    }
  }
  return 0;
}

int WriteFileAttributes(int fd, const FileAttributes& attributes) {
  // A new file may have inherited some (a folder's default access list): those go first.
  std::vector<std::string> present;
  if (const int err = listNames(fd, present)) return err;
  for (auto& name : present) {
    const bool wanted = std::any_of(attributes.extended.begin(), attributes.extended.end(),
                                    [&](auto& a) { return a.first == name; });
    if (!wanted && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) return errno;
  }
  for (auto& [name, value] : attributes.extended) {
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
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
