// macOS: extended attributes through <sys/xattr.h>, whose calls take a position and options; the
// access control list is not listed among them, so it travels as its text form.
#include "platform/file_attributes.h"
#include "platform/attribute_names.h"

#if defined(__APPLE__)

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

int listNames(int fd, std::vector<std::string>& names) {
  return ListAttributeNames([fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size, 0); }, names);
}

}  // namespace

int ReadFileAttributes(int fd, FileAttributes& attributes) {
  attributes = {};
  std::vector<std::string> names;
  if (const int err = listNames(fd, names)) return err;
  std::sort(names.begin(), names.end());
  for (auto& name : names) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0, 0, 0);
    if (size < 0 && errno == ENOATTR) continue;
    if (size < 0) return errno;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size(), 0, 0);
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    attributes.extended.emplace_back(name, std::move(value));
  }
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
  std::vector<std::string> present;
  if (const int err = listNames(fd, present)) return err;
  for (auto& name : present) {
    const bool wanted = std::any_of(attributes.extended.begin(), attributes.extended.end(),
                                    [&](auto& a) { return a.first == name; });
    if (!wanted && ::fremovexattr(fd, name.c_str(), 0) != 0 && errno != ENOATTR) return errno;
  }
  for (auto& [name, value] : attributes.extended) {
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0, 0) != 0) return errno;
  }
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
