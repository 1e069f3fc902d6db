#include "cli/file_replacement.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "platform/file_attributes.h"
#include "value/system_error.h"

namespace cli {

using value::SystemErrorText;

namespace {

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The signals that end the process by default and that someone else sends (a user's ^C, a
// closed terminal, a service manager, a timer), and last SIGXFSZ, which the file size limit
// raises. All of them remove a temporary file. All but SIGXFSZ are held while a file is written
// in place: the size limit raises it at the reserving call, before the old content is touched,
// and holding it would only delay the end that its default action asks for.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
constexpr std::span<const int> heldSignals(endingSignals, std::size(endingSignals) - 1);

// Blocks the signals above for its lifetime; one that arrives meanwhile is delivered after.
// Blocking in this thread holds the signal for the process because lvctl writes files while it
// has no other thread.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : heldSignals) ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_{};
};

// A temporary file must not outlive the process, also when a signal ends it halfway through a
// big document. Holding the signals for the whole write would do that too, but would make a
// user's ^C wait for the end of the write and then replace the file he meant to keep; so a
// handler removes the file and ends the process as the signal would have. One temporary file
// at a time, which is all that lvctl ever has.
char pendingPath[PATH_MAX];
volatile sig_atomic_t pending = 0;
struct sigaction replaced[std::size(endingSignals)];
bool installed[std::size(endingSignals)];

extern "C" void removePendingAndEnd(int signal) {
  if (pending) ::unlink(pendingPath);  // async-signal-safe, as are the two calls below
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered as the handler returns and unblocks it
}

// With the signals held. False when the slot is taken or the path does not fit.
bool armRemoval(const std::string& path) {
  if (pending || path.size() >= sizeof pendingPath) return false;
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  pending = 1;
  for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
    installed[i] = false;
    struct sigaction before {};
    if (::sigaction(endingSignals[i], nullptr, &before) != 0) continue;
    // An ignored signal stays ignored (nohup, a background job): it ends nothing.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = removePendingAndEnd;
    ::sigemptyset(&ours.sa_mask);
    for (int signal : endingSignals) ::sigaddset(&ours.sa_mask, signal);
    installed[i] = ::sigaction(endingSignals[i], &ours, &replaced[i]) == 0;
  }
  return true;
}

// With the signals held, after the file was removed or renamed.
void disarmRemoval() {
  for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
    if (installed[i]) ::sigaction(endingSignals[i], &replaced[i], nullptr);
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

}  // namespace

FileReplacement::FileReplacement(Way way, int fd, std::string path, std::string target)
    : way_(way), fd_(fd), path_(std::move(path)), target_(std::move(target)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : way_(other.way_),
      fd_(std::exchange(other.fd_, -1)),
      targetFd_(std::exchange(other.targetFd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      document_(std::move(other.document_)) {}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::dropTemporary() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (temporary_.empty()) return;
  HeldSignals held;  // the handler and this never both act on the name
  ::unlink(std::exchange(temporary_, {}).c_str());
  disarmRemoval();
}

void FileReplacement::abandon() {
  dropTemporary();
  if (targetFd_ >= 0) ::close(std::exchange(targetFd_, -1));
  document_ = {};
}

value::Result<FileReplacement> FileReplacement::open(const std::string& path, mode_t mode) {
  auto through = [&](const std::string& target) -> value::Result<FileReplacement> {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return value::fail(SystemErrorText("open", path, errno));
    return FileReplacement(Way::through, fd, path, target);
  };

  struct stat old {};
  bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists) {
    struct stat link {};
    // A path the system cannot look at, or a dangling link (whose target is created as before).
    if (errno != ENOENT || ::lstat(path.c_str(), &link) == 0) return through(path);
  } else if (!S_ISREG(old.st_mode)) {
    return through(path);
  }

  FileReplacement file(Way::temporary, -1, path, path);
  if (exists) {
    // Opening it for writing keeps replacing from getting round a file that we may not write
    // to, and it is the file written in place if it comes to that.
    file.targetFd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file.targetFd_ < 0) return value::fail(SystemErrorText("open", path, errno));
    if (::fstat(file.targetFd_, &old) != 0) return value::fail(SystemErrorText("open", path, errno));
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return value::fail(SystemErrorText("open", path, errno));
    file.target_ = real;
    // A rename would part the file from its other names, which would keep the old document.
    if (old.st_nlink > 1) {
      file.way_ = Way::inPlace;
      return file;
    }
  }

  std::string temporary = directoryOf(file.target_) + "/.lvctl-XXXXXX";
  int err = 0;
  {
    HeldSignals held;  // no signal between creating the file and knowing its name
    file.fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600, as a new file gets
    if (file.fd_ < 0) {
      err = errno;
    } else if (!armRemoval(temporary)) {
      ::unlink(temporary.c_str());
      ::close(std::exchange(file.fd_, -1));
      err = EBUSY;
    } else {
      file.temporary_ = temporary;
    }
  }
  if (err != 0) {
    if (!inPlaceMayDo(err)) return value::fail(SystemErrorText("open", path, err));
    if (!exists) return through(file.target_);  // fails as creating it here would
    file.way_ = Way::inPlace;
    return file;
  }

  if (exists) {
    if (!matchOld(file.fd_, file.targetFd_, old)) {
      file.dropTemporary();
      file.way_ = Way::inPlace;
    }
  } else {
    // The mode a creating open would give: `mode` less the umask, which can only be read by setting it.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    if (::fchmod(file.fd_, mode & ~umask) != 0) return value::fail(SystemErrorText("chmod", path, errno));
  }
  return file;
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
  document_ = {};
  return {};
}

value::Result<void> FileReplacement::commit() {
  const auto failed = [&](std::string_view op, int err) {
    abandon();
    return value::fail(SystemErrorText(op, path_, err));
  };
  switch (way_) {
    case Way::through:
      return ::close(std::exchange(fd_, -1)) != 0 ? failed("close", errno) : value::Result<void>{};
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
    if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
      temporary_.clear();
      disarmRemoval();
    } else {
      renamed = errno;
    }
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
  if (targetFd_ >= 0) ::close(std::exchange(targetFd_, -1));
  if (closed != 0) return failed("close", err);
  return {};
}

}  // namespace cli
