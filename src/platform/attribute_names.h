// The part of listing a file's extended attribute names that every system shares: the list may
// grow between asking its size and reading it, and it comes as names each ending with a NUL.
// Internal to platform: `list` is the system's call, (buffer, size) -> bytes or -1 with errno.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {

// 0, or the errno of the failed call; a file system without extended attributes has none.
template <typename List>
int ListAttributeNames(List list, std::vector<std::string>& names) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = list(buffer.data(), buffer.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno;
    names.clear();
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = buffer.find('\0', at);
      if (end == std::string::npos) break;
      if (end > at) names.push_back(buffer.substr(at, end - at));
      at = end + 1;
    }
    return 0;
  }
  return ERANGE;
}

}  // namespace platform
