#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>

#include "value/system_error.h"

namespace cli {

using value::SystemErrorText;

namespace {

// The first write failure, reported when the mode finishes. Every mode writes on the main thread
// (browsing too: answers are delivered on the caller's thread); atomic so that it stays sound
// if a writer on another thread is ever added, at no cost here.
std::atomic<int> firstWriteError = 0;

void noteWriteError(int err) {
  int none = 0;
  firstWriteError.compare_exchange_strong(none, err != 0 ? err : EIO);
}

}  // namespace

int descriptorNamedBy(std::string_view path) {
  int fd = -1;
  if (path == "/dev/stdout") {
    fd = STDOUT_FILENO;
  } else if (path == "/dev/stderr") {
    fd = STDERR_FILENO;
  } else if (constexpr std::string_view folder = "/dev/fd/"; path.starts_with(folder)) {
    const std::string_view digits = path.substr(folder.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return -1;
  } else {
    return -1;
  }
  // One that is not open is left to the path, which fails as it would.
  return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

void occupyClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is `fd` itself: the ones below are open by now.
    const int opened = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void writeOutput(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) noteWriteError(errno);
}

void flushOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) noteWriteError(errno);
}

value::Result<void> finishOutput() {
  flushOutput();
  if (std::ferror(stdout)) noteWriteError(EIO);  // a failure whose reason is gone
  if (const int err = firstWriteError; err != 0) return value::fail(SystemErrorText("write", "/dev/stdout", err));
  return {};
}

}  // namespace cli
