#pragma once
// Writing a file whole so that a failure halfway (a full disk, a file size limit, a signal)
// never leaves a partial file, and so that the file keeps what it had besides its content.
//
// The folder of the path is opened once and everything after works inside it through its
// descriptor, never by the path again: a link or folder swapped meanwhile (by another user of a
// shared folder) cannot send the content elsewhere. A new file, or an existing regular one, is
// written beside its target as a temporary file, without a name at all where the system can
// (then even SIGKILL leaves nothing), and takes the target's name only when complete, provided
// that the new file then matches the old in owner, group, permission bits, access control list,
// extended attributes and flags (each is copied, then checked). Where it cannot match (we are
// not the owner, a set-group-ID bit or a flag we may not set) or where the temporary file cannot
// be made or renamed (a folder we may not write, a bind-mounted file, another user's file in a
// sticky folder, another file system), the file is written in place instead: the whole document
// first in memory, the space reserved before the old content is touched, the termination
// signals held while the bytes are written, then the file cut to the new length and synced. A
// symbolic link is followed to its target, by the system's own rules. What is not a regular file
// (a FIFO, a terminal) is written through as it comes.
#include <sys/stat.h>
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
  explicit FileReplacement(std::string path) : path_(std::move(path)) {}

  // The two halves of open. First the file that gets the content: its folder and its name there,
  // and the file itself, open in targetFd_, when it exists; or the way through.
  value::Result<void> locate(mode_t mode, struct stat& old);
  // Then the temporary file, made to match the old one; or, where it cannot be, writing in place.
  value::Result<void> startTemporary(mode_t mode, const struct stat& old);

  value::Result<void> openThrough(mode_t mode);
  bool followLinks(const struct stat& opened);
  // Gives the temporary file a new unused name in the folder through `create`, which makes the
  // file of the name it is given: 0 or an errno value. Arms its removal.
  template <class Create>
  int nameTemporary(Create create);
  // With the signals held: the temporary file becomes the target.
  int takeTargetName();
  value::Result<void> writeInPlace(std::string_view document);
  // Closes fd_ and removes the temporary file, if there is one.
  void dropTemporary();

  Way way_ = Way::temporary;
  int fd_ = -1;            // the temporary file, or the file written through
  int targetFd_ = -1;      // an existing target, open for writing in place
  int folder_ = -1;        // the target's folder
  std::string path_;       // as given: named in messages
  std::string name_;       // the target's name in folder_
  bool unnamed_ = false;   // fd_ is a temporary file without a name
  std::string temporary_;  // the temporary file's name in folder_ while it has one
  std::string document_;   // what is to be written in place
};

}  // namespace cli
