#include "net/lv/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "value/format.h"

namespace lv {

namespace {

// Reads one byte, retrying on interruption: 1 for a byte, 0 at the end of input, -1 on error.
int readByte(int fd, char& c) {
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The terminal state to restore if a signal ends the process while echo is off.
struct termios savedState;
int savedFd = -1;

void restoreAndReraise(int signal) {
  if (savedFd >= 0) ::tcsetattr(savedFd, TCSAFLUSH, &savedState);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// While echo is off, a signal that ends the process restores the terminal first.
class RestoreOnSignal {
 public:
  RestoreOnSignal(int fd, const struct termios& original) {
    savedState = original;
    savedFd = fd;
    struct sigaction restore{};
    restore.sa_handler = restoreAndReraise;
    for (std::size_t i = 0; i < std::size(signals); ++i) ::sigaction(signals[i], &restore, &previous_[i]);
  }
  ~RestoreOnSignal() {
    savedFd = -1;
    for (std::size_t i = 0; i < std::size(signals); ++i) ::sigaction(signals[i], &previous_[i], nullptr);
  }
  RestoreOnSignal(const RestoreOnSignal&) = delete;
  RestoreOnSignal& operator=(const RestoreOnSignal&) = delete;

 private:
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[std::size(signals)]{};
};

// Drops the last UTF-8 character, not just its last byte.
void eraseLastCharacter(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

}  // namespace

value::Result<std::string> readLine(int fd) {
  std::string line;
  char c;
  int n;
  bool any = false;
  while ((n = readByte(fd, c)) == 1) {
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (n < 0) return value::fail(std::string("read: ") + std::strerror(errno));
  if (!any) return value::fail("EOF");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

value::Result<std::string> readPassword(int fd, const std::function<void()>& showPrompt) {
  struct termios original;
  if (::tcgetattr(fd, &original) != 0) {
    showPrompt();
    return value::fail("inappropriate ioctl for device");
  }
  struct termios quiet = original;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  quiet.c_lflag |= ISIG;
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;

  const RestoreOnSignal guard(fd, original);
  // Echo goes off before the prompt shows: an answer typed as soon as the prompt appears is
  // neither echoed nor dropped by the flush of earlier type-ahead.
  const bool quietened = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  const int setError = errno;
  showPrompt();
  if (!quietened) return value::fail(std::string("tcsetattr: ") + std::strerror(setError));

  std::string password;
  char c;
  int n;
  while ((n = readByte(fd, c)) == 1 && c != '\n' && c != '\r') {
    if (c == '\b' || c == 0x7F) {
      eraseLastCharacter(password);
    } else {
      password += c;
    }
  }
  const int readError = errno;
  // TCSANOW keeps what was typed after the password for the next read.
  ::tcsetattr(fd, TCSANOW, &original);
  if (n < 0) return value::fail(std::string("read: ") + std::strerror(readError));
  if (n == 0 && password.empty()) return value::fail("EOF");
  return password;
}

void writeDaemonText(int fd, std::string_view text, bool lineEnd) {
  std::string out = ::isatty(fd) ? value::escapeUnprintable(text) : std::string(text);
  if (lineEnd) out += '\n';
  writeAll(fd, out);
}

}  // namespace lv
