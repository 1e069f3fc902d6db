#include "cli/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "value/system_error.h"

namespace cli {

using value::SystemErrorText;

namespace {

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileReplacement::FileReplacement(int fd, std::string path, std::string target, std::string temporary)
    : fd_(fd), path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)) {}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
}

value::Result<FileReplacement> FileReplacement::open(const std::string& path, mode_t mode) {
  auto inPlace = [&](const std::string& target) -> value::Result<FileReplacement> {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return value::fail(SystemErrorText("open", path, errno));
    return FileReplacement(fd, path, target, "");
  };

  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists) {
    struct stat link {};
    // A path the system cannot look at, or a dangling link (whose target is created as before).
    if (errno != ENOENT || ::lstat(path.c_str(), &link) == 0) return inPlace(path);
  } else if (!S_ISREG(old.st_mode)) {
    return inPlace(path);
  }

  std::string target = path;
  if (exists) {
    // Replacing must not get round a file that we may not write to.
    const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return value::fail(SystemErrorText("open", path, errno));
    ::close(probe);
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return value::fail(SystemErrorText("open", path, errno));
    target = real;
  }

  std::string temporary = directoryOf(target) + "/.lvctl-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600, as a new file gets
  if (fd < 0) {
    if (errno == EACCES) return inPlace(target);
    return value::fail(SystemErrorText("open", path, errno));
  }
  FileReplacement file(fd, path, std::move(target), std::move(temporary));
  if (exists) {
    // Owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) return value::fail(SystemErrorText("chown", path, errno));
    if (::fchmod(fd, old.st_mode & 07777) != 0) return value::fail(SystemErrorText("chmod", path, errno));
  } else {
    // The mode a creating open would give: `mode` less the umask, which can only be read by setting it.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    if (::fchmod(fd, mode & ~umask) != 0) return value::fail(SystemErrorText("chmod", path, errno));
  }
  return file;
}

value::Result<void> FileReplacement::write(std::string_view data) {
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

value::Result<void> FileReplacement::commit() {
  const auto failed = [&](std::string_view op) {
    const int err = errno;
    abandon();
    return value::fail(SystemErrorText(op, path_, err));
  };
  if (temporary_.empty()) return ::close(std::exchange(fd_, -1)) != 0 ? failed("close") : value::Result<void>{};
  // On disk before it takes the old file's name: a crash then leaves one whole file or the other.
  if (::fsync(fd_) != 0) return failed("write");
  if (::close(std::exchange(fd_, -1)) != 0) return failed("close");
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return failed("rename");
  temporary_.clear();  // it is the file now
  return {};
}

}  // namespace cli
