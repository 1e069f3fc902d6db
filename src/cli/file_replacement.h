#pragma once
// Writing a file whole so that a failure halfway (a full disk, a file size limit) leaves the old
// file as it was: a regular file, or a new one, is written beside its target under a temporary
// name and renamed over it only when complete, with the old file's permission bits (and, for
// root, its owner and group). A symbolic link is followed to its target. What cannot be replaced
// by renaming (a FIFO, a terminal, /dev/stdout) is written in place, as is a file whose
// directory we may not write into.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "value/error.h"

namespace cli {

class FileReplacement {
 public:
  // Opens the destination of `path`; a new file is created with `mode`. Failures read
  // "open PATH: <system text>" and the like.
  static value::Result<FileReplacement> open(const std::string& path, mode_t mode);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();  // without commit: the temporary file is removed, the target untouched

  // Each failure removes the temporary file before it returns: the caller may end the process.
  value::Result<void> write(std::string_view data);
  // Makes what was written the content of the path.
  value::Result<void> commit();
  // Gives up: the temporary file is removed. For a caller about to end the process at once,
  // where no destructor runs.
  void abandon();

 private:
  FileReplacement(int fd, std::string path, std::string target, std::string temporary);

  int fd_;
  std::string path_;       // as given: named in messages
  std::string target_;     // the file that gets the content
  std::string temporary_;  // empty when written in place
};

}  // namespace cli
