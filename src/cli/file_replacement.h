#pragma once
// Writing a file whole so that a failure halfway (a full disk, a file size limit, a signal)
// never leaves a partial file, and so that the file keeps what it had besides its content.
//
// A new file, or an existing regular one, is written beside its target under a temporary name
// and renamed over it only when complete, provided that the new file then matches the old in
// owner, group, permission bits, access control list and extended attributes (each is copied,
// then checked). Where it cannot match (we are not the owner, a set-group-ID bit we may not
// set) or where the temporary file cannot be made or renamed (a folder we may not write, a
// bind-mounted file, another user's file in a sticky folder, another file system), the file is
// written in place instead: the whole document first in memory, the space reserved before the
// old content is touched, the termination signals held while the bytes are written, then the
// file cut to the new length and synced. A symbolic link is followed to its target. What is not
// a regular file (a FIFO, a terminal, /dev/stdout) is written through as it comes.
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
  enum class Way { through, temporary, inPlace };
  FileReplacement(Way way, int fd, std::string path, std::string target);

  value::Result<void> writeInPlace(std::string_view document);
  // Closes fd_ and removes the temporary file, if there is one.
  void dropTemporary();

  Way way_;
  int fd_;                 // the temporary file, or the file written through
  int targetFd_ = -1;      // an existing target, open for writing in place
  std::string path_;       // as given: named in messages
  std::string target_;     // the file that gets the content
  std::string temporary_;  // the temporary file's path while it exists
  std::string document_;   // what is to be written in place
};

}  // namespace cli
