#include "cli/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <utility>

#include "platform/file_attributes.h"
#include "platform/signals.h"
#include "platform/unnamed_files.h"
#include "value/system_error.h"

namespace cli {

using platform::HeldSignals;
using value::SystemErrorText;

namespace {

// Splits a path into its folder ("." where it names none) and its last part.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool namesAFile(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// A temporary file with a name must not outlive the process, also when a signal ends it halfway
// through a big document. Holding the signals for the whole write would do that too, but would
// make a user's ^C wait for the end of the write and then replace the file he meant to keep; so
// a handler removes the file and ends the process as the signal would have, and an end through
// std::quick_exit (every fatal error, running out of memory) removes it too. One temporary file
// at a time, which is all that lvctl ever has.
int pendingFolder = -1;
char pendingName[NAME_MAX + 1];
volatile sig_atomic_t pending = 0;
struct sigaction replaced[std::size(platform::endingSignals)];
bool installed[std::size(platform::endingSignals)];

void removePending() {
  if (pending) ::unlinkat(pendingFolder, pendingName, 0);  // async-signal-safe
  pending = 0;
}

extern "C" void removePendingAndEnd(int signal) {
  removePending();
  ::signal(signal, SIG_DFL);  // async-signal-safe, as is the call below
  ::raise(signal);            // delivered as the handler returns and unblocks it
}

// With the signals held. False when the slot is taken or the name does not fit.
bool armRemoval(int folder, const std::string& name) {
  static const bool atQuickExit = std::at_quick_exit(removePending) == 0;
  if (!atQuickExit || pending || name.size() >= sizeof pendingName) return false;
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingFolder = folder;
  pending = 1;
  for (std::size_t i = 0; i < std::size(platform::endingSignals); ++i) {
    const int signal = platform::endingSignals[i];
    installed[i] = false;
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0) continue;
    // An ignored signal stays ignored (nohup, a background job): it ends nothing.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = removePendingAndEnd;
    ::sigemptyset(&ours.sa_mask);
    for (int each : platform::endingSignals) ::sigaddset(&ours.sa_mask, each);
    installed[i] = ::sigaction(signal, &ours, &replaced[i]) == 0;
  }
  return true;
}

// With the signals held, after the file was removed or renamed.
void disarmRemoval() {
  for (std::size_t i = 0; i < std::size(platform::endingSignals); ++i) {
    if (installed[i]) ::sigaction(platform::endingSignals[i], &replaced[i], nullptr);
    installed[i] = false;
  }
  pending = 0;
}

int writeAll(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

int readAll(int fd, std::string& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + at, out.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    at += static_cast<std::size_t>(n);
  }
  out.resize(at);
  return 0;
}

// Failures of making or renaming the temporary file after which writing in place can succeed.
bool inPlaceMayDo(int err) { return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV; }

// Makes the new file `fd` indistinguishable from `old` (open as `oldFd`) in all but content and
// reports whether it is: each property is set, then read back, since the system may quietly
// leave one out (a set-group-ID bit for a group we are not in).
bool matchOld(int fd, int oldFd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  // Owner first: changing it clears the set-user-ID and set-group-ID bits and some attributes.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  platform::FileAttributes attributes;
  if (platform::ReadFileAttributes(oldFd, attributes) != 0) return false;
  // The access control list before the mode: setting the list sets the group bits from its
  // mask, and setting the old mode then sets the same mask again.
  if (platform::WriteFileAttributes(fd, attributes) != 0) return false;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  platform::FileAttributes got;
  if (::fstat(fd, &now) != 0 || platform::ReadFileAttributes(fd, got) != 0) return false;
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == (old.st_mode & 07777) &&
         got == attributes;
}

// Six letters or digits. A name someone made first is only skipped (the file is created
// exclusively, never followed), so the names need not be secret, only unlikely to be taken.
std::string temporaryName() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 generator(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                   (static_cast<std::uint64_t>(::getpid()) << 32));
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string name = ".lvctl-";
  for (int i = 0; i < 6; ++i) name += letters[pick(generator)];
  return name;
}

}  // namespace

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : way_(other.way_),
      fd_(std::exchange(other.fd_, -1)),
      targetFd_(std::exchange(other.targetFd_, -1)),
      folder_(std::exchange(other.folder_, -1)),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      unnamed_(other.unnamed_),
      temporary_(std::exchange(other.temporary_, {})),
      document_(std::move(other.document_)) {}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::dropTemporary() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  unnamed_ = false;  // gone with its descriptor
  if (temporary_.empty()) return;
  HeldSignals held;  // the handler and this never both act on the name
  ::unlinkat(folder_, std::exchange(temporary_, {}).c_str(), 0);
  disarmRemoval();
}

void FileReplacement::abandon() {
  dropTemporary();
  if (targetFd_ >= 0) ::close(std::exchange(targetFd_, -1));
  if (folder_ >= 0) ::close(std::exchange(folder_, -1));
  document_ = {};
}

value::Result<FileReplacement> FileReplacement::open(const std::string& path, mode_t mode) {
  FileReplacement file(path);
  struct stat old {};
  if (auto located = file.locate(mode, old); !located) return std::unexpected(located.error());
  if (file.way_ == Way::temporary) {
    if (auto started = file.startTemporary(mode, old); !started) return std::unexpected(started.error());
  }
  return file;
}

value::Result<void> FileReplacement::openThrough(mode_t mode) {
  way_ = Way::through;
  fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode);
  if (fd_ < 0) return value::fail(SystemErrorText("open", path_, errno));
  return {};
}

value::Result<void> FileReplacement::locate(mode_t mode, struct stat& old) {
  const auto failed = [&](int err) { return value::fail(SystemErrorText("open", path_, err)); };
  auto [folder, name] = folderAndName(path_);
  if (!namesAFile(name)) return failed(EISDIR);
  name_ = std::move(name);
  folder_ = platform::OpenFolder(AT_FDCWD, folder.c_str());
  if (folder_ < 0) return failed(errno);

  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return failed(errno);
    return {};  // a new file
  }
  if (S_ISREG(st.st_mode)) {
    // Opening it for writing keeps replacing from getting round a file that we may not write
    // to, and it is the file written in place if it comes to that. Should it have become a link
    // since, the open fails: nothing is written anywhere else.
    targetFd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } else if (S_ISLNK(st.st_mode)) {
    // The system follows the link, by its own rules for links in folders that others may write.
    targetFd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    // A dangling link: its target is created, as opening the path would.
    if (targetFd_ < 0 && errno == ENOENT) return openThrough(mode);
  } else {
    return openThrough(mode);
  }
  if (targetFd_ < 0 || ::fstat(targetFd_, &old) != 0) return failed(errno);
  if (!S_ISREG(old.st_mode)) {  // a link to a device or a FIFO
    way_ = Way::through;
    fd_ = std::exchange(targetFd_, -1);
    return {};
  }
  // The link's own folder and name, unless the chain has changed since the system followed
  // it; then the file the system opened is the one written, in place. A rename would also part
  // the file from its other names, which would keep the old document.
  if ((S_ISLNK(st.st_mode) && !followLinks(old)) || old.st_nlink > 1) way_ = Way::inPlace;
  return {};
}

// Walks from the link name_ in folder_ to the file it leads to, one folder descriptor at a time,
// and reports whether that is the file `opened` (what the system found by following the link).
bool FileReplacement::followLinks(const struct stat& opened) {
  for (int hop = 0; hop < 40; ++hop) {  // the system's own limit for a chain of links
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(folder_, name_.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return false;
    auto [folder, name] = folderAndName(std::string(text, static_cast<std::size_t>(n)));
    if (!namesAFile(name)) return false;
    const int next = platform::OpenFolder(folder_, folder.c_str());
    if (next < 0) return false;
    ::close(std::exchange(folder_, next));
    name_ = std::move(name);
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
  }
  return false;
}

template <class Create>
int FileReplacement::nameTemporary(Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName();
    if (const int err = create(name.c_str()); err != 0) {
      if (err == EEXIST) continue;
      return err;
    }
    if (!armRemoval(folder_, name)) {
      ::unlinkat(folder_, name.c_str(), 0);
      return EBUSY;
    }
    temporary_ = std::move(name);
    return 0;
  }
  return EEXIST;
}

value::Result<void> FileReplacement::startTemporary(mode_t mode, const struct stat& old) {
  const bool exists = targetFd_ >= 0;
  int err = 0;
  {
    // No signal between creating a named file and the handler that removes it: not even one of
    // those raised by the process itself, which someone else may send too (kill -PIPE).
    HeldSignals held(platform::endingSignals);
    fd_ = platform::OpenUnnamedFile(folder_, 0600);  // mode 0600, as a new file gets
    if (fd_ >= 0) {
      unnamed_ = true;
    } else if (errno != ENOTSUP) {
      err = errno;
    } else {
      err = nameTemporary([&](const char* name) {
        fd_ = ::openat(folder_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd_ < 0 ? errno : 0;
      });
      if (err != 0 && fd_ >= 0) ::close(std::exchange(fd_, -1));
    }
  }
  if (err != 0) {
    if (!inPlaceMayDo(err)) return value::fail(SystemErrorText("open", path_, err));
    if (!exists) return openThrough(mode);  // fails as creating it here would
    way_ = Way::inPlace;
    return {};
  }

  if (exists) {
    if (!matchOld(fd_, targetFd_, old)) {
      dropTemporary();
      way_ = Way::inPlace;
    }
  } else {
    // The mode a creating open would give: `mode` less the umask, which can only be read by setting it.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    if (::fchmod(fd_, mode & ~umask) != 0) return value::fail(SystemErrorText("chmod", path_, errno));
  }
  return {};
}

value::Result<void> FileReplacement::write(std::string_view data) {
  if (way_ == Way::inPlace) {
    document_.append(data);
    return {};
  }
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      abandon();
      return value::fail(SystemErrorText("write", path_, err));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

value::Result<void> FileReplacement::writeInPlace(std::string_view document) {
  const auto failed = [&](std::string_view op, int err) {
    abandon();
    return value::fail(SystemErrorText(op, path_, err));
  };
  // From here to the sync a signal waits: it would otherwise end the process between cutting
  // and writing, leaving neither document.
  HeldSignals held;
  struct stat now {};
  if (::fstat(targetFd_, &now) != 0) return failed("write", errno);
  const off_t oldSize = now.st_size;
  const off_t length = static_cast<off_t>(document.size());
  // Space first: a full disk or a size limit is found while the old content is still whole.
  int err = platform::ReserveFileSpace(targetFd_, length);
  off_t head = length;  // what is left to write from the start
  if (err == ENOTSUP) {
    // The file system cannot reserve: writing the part past the old end first takes its blocks
    // the plain way, still without touching the old content. The old blocks are there already
    // (barring a sparse or copy-on-write file, which no reserving call would cover either).
    err = 0;
    if (length > oldSize) {
      err = writeAll(targetFd_, document.substr(static_cast<std::size_t>(oldSize)), oldSize);
      head = oldSize;
    }
  }
  if (err != 0) {
    // Back to the old length, which a reservation may have grown: nothing else was touched. Its
    // own failure changes nothing about the one reported.
    [[maybe_unused]] const int cut = ::ftruncate(targetFd_, oldSize);
    return failed("write", err);
  }
  if ((err = writeAll(targetFd_, document.substr(0, static_cast<std::size_t>(head)), 0)) != 0) return failed("write", err);
  if (::ftruncate(targetFd_, length) != 0) return failed("write", errno);
  if (::fsync(targetFd_) != 0) return failed("write", errno);
  if (::close(std::exchange(targetFd_, -1)) != 0) return failed("close", errno);
  abandon();
  return {};
}

int FileReplacement::takeTargetName() {
  if (unnamed_) {
    // A new file takes its name at once. Where the name is taken meanwhile, or the file
    // replaces one, it needs a name of its own first, since a link never replaces a name:
    // with the signals held, no end of the process comes between that and the rename.
    if (targetFd_ < 0) {
      const int err = platform::NameUnnamedFile(fd_, folder_, name_.c_str());
      if (err != EEXIST) return err;
    }
    if (const int err = nameTemporary([&](const char* name) { return platform::NameUnnamedFile(fd_, folder_, name); }))
      return err;
    unnamed_ = false;
  }
  if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) return errno;
  temporary_.clear();
  disarmRemoval();
  return 0;
}

value::Result<void> FileReplacement::commit() {
  const auto failed = [&](std::string_view op, int err) {
    abandon();
    return value::fail(SystemErrorText(op, path_, err));
  };
  switch (way_) {
    case Way::through: {
      const int closed = ::close(std::exchange(fd_, -1));
      const int err = errno;
      abandon();
      return closed != 0 ? value::fail(SystemErrorText("close", path_, err)) : value::Result<void>{};
    }
    case Way::inPlace:
      return writeInPlace(document_);
    case Way::temporary:
      break;
  }
  // On disk before it takes the old file's name: a crash then leaves one whole file or the other.
  if (::fsync(fd_) != 0) return failed("write", errno);
  int renamed = 0;
  {
    HeldSignals held;  // the handler must not remove what has become the file
    renamed = takeTargetName();
  }
  if (renamed != 0) {
    // A bind-mounted file, another user's file in a sticky folder: written in place after all,
    // the document read back from the temporary file.
    if (!inPlaceMayDo(renamed) || targetFd_ < 0) return failed("rename", renamed);
    std::string document;
    if (const int err = readAll(fd_, document); err != 0) return failed("write", err);
    dropTemporary();
    way_ = Way::inPlace;
    return writeInPlace(document);
  }
  const int closed = ::close(std::exchange(fd_, -1));
  const int err = errno;
  abandon();
  if (closed != 0) return failed("close", err);
  return {};
}

}  // namespace cli
