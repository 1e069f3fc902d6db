// Copying a file's extended attributes is the same on every system that has them; only the calls
// differ (macOS's take a position and options, and a missing attribute is ENOATTR there). Each
// platform file passes its calls as `Calls`:
//   ssize_t list(char* buffer, std::size_t size)          names, each ending with a NUL
//   ssize_t get(const char* name, void* buffer, std::size_t size)
//   int set(const char* name, const void* value, std::size_t size)
//   int remove(const char* name)
//   static constexpr int absent                            errno of an attribute not there
// each returning -1 with errno on failure. Lists and values may grow between asking their size
// and reading them (ERANGE): that is retried a few times. Internal to platform.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using ExtendedAttributes = std::vector<std::pair<std::string, std::string>>;

inline constexpr int attributeReadAttempts = 8;

// 0, or the errno of the failed call; a file system without extended attributes has none.
template <typename Calls>
int ListAttributeNames(const Calls& calls, std::vector<std::string>& names) {
  for (int attempt = 0; attempt < attributeReadAttempts; ++attempt) {
    const ssize_t size = calls.list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = calls.list(buffer.data(), buffer.size());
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

// Every attribute this process may read, sorted by name. 0 or the errno of the failed call.
template <typename Calls>
int ReadExtendedAttributes(const Calls& calls, ExtendedAttributes& attributes) {
  attributes.clear();
  std::vector<std::string> names;
  if (const int err = ListAttributeNames(calls, names)) return err;
  std::sort(names.begin(), names.end());
  for (auto& name : names) {
    std::string value;
    for (int attempt = 0;; ++attempt) {
      const ssize_t size = calls.get(name.c_str(), nullptr, 0);
      if (size < 0 && errno == Calls::absent) break;  // removed meanwhile
      if (size < 0) return errno;
      value.assign(static_cast<std::size_t>(size), '\0');
      const ssize_t got = calls.get(name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        attributes.emplace_back(name, std::move(value));
        break;
      }
      if (errno != ERANGE || attempt == attributeReadAttempts) return errno;
    }
  }
  return 0;
}

// Makes the file carry exactly `wanted`. A new file may have inherited some (a folder's default
// access list): those go first. 0 or the errno of the failed call.
template <typename Calls>
int WriteExtendedAttributes(const Calls& calls, const ExtendedAttributes& wanted) {
  std::vector<std::string> present;
  if (const int err = ListAttributeNames(calls, present)) return err;
  for (auto& name : present) {
    const bool kept = std::any_of(wanted.begin(), wanted.end(), [&](auto& a) { return a.first == name; });
    if (!kept && calls.remove(name.c_str()) != 0 && errno != Calls::absent) return errno;
  }
  for (auto& [name, value] : wanted) {
    if (calls.set(name.c_str(), value.data(), value.size()) != 0) return errno;
  }
  return 0;
}

}  // namespace platform
