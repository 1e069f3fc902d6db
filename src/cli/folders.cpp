/*
 * Walks the path one prefix at a time, creating each missing folder and failing when a prefix
 * exists but is not a folder.
 */
#include "cli/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "value/system_error.h"

namespace cli {

value::Result<void> makeDirectories(const std::string& dir, mode_t mode) {
  for (std::size_t end = 0; end != std::string::npos;) {
    // For "/a/b" the search starts past the leading slash, so end becomes 2 and then npos, giving
    // the prefixes "/a" and "/a/b".
    end = dir.find('/', end + 1);
    std::string prefix = dir.substr(0, end);
    if (prefix.empty()) continue;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return value::fail(value::SystemErrorText("mkdir", dir, ENOTDIR));
      continue;
    }
    // EEXIST is tolerated because the prefix may have been created between the stat and the mkdir.
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
      return value::fail(value::SystemErrorText("mkdir", dir, errno));
  }
  return {};
}

}  // namespace cli
