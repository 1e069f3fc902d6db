#include "net/lv/terminal.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "platform/signals.h"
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

// While echo is off: the terminal state to restore when a signal stops or ends the process, and
// the quiet state to set again when it continues.
struct termios savedState;
struct termios quietState;
volatile sig_atomic_t savedFd = -1;

void restoreAndReraise(int signal) {
  if (savedFd >= 0) ::tcsetattr(savedFd, TCSAFLUSH, &savedState);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// fg: echo goes off again before anything more can be typed.
void quietenAgain(int) {
  const int savedErrno = errno;
  if (savedFd >= 0) ::tcsetattr(savedFd, TCSANOW, &quietState);
  errno = savedErrno;
}

// Ctrl-Z: the shell gets the terminal back with echo on, then the process stops as it would
// have without us. TCSANOW: the line discipline has already dropped what was typed.
void restoreAndStop(int signal) {
  const int savedErrno = errno;
  if (savedFd >= 0) ::tcsetattr(savedFd, TCSANOW, &savedState);
  struct sigaction byDefault{}, ours{};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(signal, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  std::raise(signal);  // pending while this handler blocks it
  sigset_t before;
  ::pthread_sigmask(SIG_UNBLOCK, &only, &before);  // stops here; SIGCONT resumes
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(signal, &ours, nullptr);
  // Also when the kernel discarded the stop (a process group without a job-control parent).
  quietenAgain(signal);
  errno = savedErrno;
}

// While echo is off, a signal that ends or stops the process restores the terminal first, and
// continuing switches echo off again. A signal the process was started ignoring stays ignored.
class TerminalSignalGuard {
 public:
  TerminalSignalGuard(int fd, const struct termios& original, const struct termios& quiet) {
    savedState = original;
    quietState = quiet;
    savedFd = fd;
    for (std::size_t i = 0; i < count; ++i) {
      const auto [signal, handler] = entry(i);
      ::sigaction(signal, nullptr, &previous_[i]);
      // Ignored or not, a stopped process continues on SIGCONT, so that one is always caught.
      if (previous_[i].sa_handler == SIG_IGN && signal != SIGCONT) continue;
      struct sigaction ours{};
      ours.sa_handler = handler;
      ::sigaction(signal, &ours, nullptr);
    }
  }
  ~TerminalSignalGuard() {
    savedFd = -1;
    for (std::size_t i = 0; i < count; ++i) ::sigaction(entry(i).signal, &previous_[i], nullptr);
  }
  TerminalSignalGuard(const TerminalSignalGuard&) = delete;
  TerminalSignalGuard& operator=(const TerminalSignalGuard&) = delete;

 private:
  struct Handler {
    int signal;
    void (*handler)(int);
  };
  // Every signal that ends the process, then the two of job control.
  static constexpr std::size_t count = std::size(platform::endingSignals) + 2;
  static Handler entry(std::size_t i) {
    if (i < std::size(platform::endingSignals)) return {platform::endingSignals[i], restoreAndReraise};
    return i == count - 2 ? Handler{SIGTSTP, restoreAndStop} : Handler{SIGCONT, quietenAgain};
  }
  struct sigaction previous_[count]{};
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

value::Result<std::string> ReadLine(int fd) {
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

value::Result<std::string> ReadPassword(int fd, const std::function<void()>& showPrompt) {
  struct termios original;
  if (::tcgetattr(fd, &original) != 0) {
    showPrompt();
    return value::fail("inappropriate ioctl for device");
  }
  // The terminal's own line editing (erase, Ctrl-U, Ctrl-D) with only the echo off; the line end
  // is not echoed either: the caller writes it.
  struct termios quiet = original;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  quiet.c_lflag |= ICANON | ISIG;

  const TerminalSignalGuard guard(fd, original, quiet);
  // Echo goes off before the prompt shows: an answer typed as soon as the prompt appears is
  // neither echoed nor dropped by the flush of earlier type-ahead.
  const bool quietened = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  const int setError = errno;
  showPrompt();
  if (!quietened) return value::fail(std::string("tcsetattr: ") + std::strerror(setError));

  std::string password;
  char c;
  int n;
  // Ctrl-D on an empty line reads as the end of input; after some text it hands that text over
  // and the read goes on.
  while ((n = readByte(fd, c)) == 1 && c != '\n' && c != '\r') {
    // The terminal handles its own erase key; the other of backspace and delete arrives here.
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

void WriteDaemonText(int fd, std::string_view text, bool lineEnd) {
  std::string out = ::isatty(fd) ? value::escapeUnprintable(text) : std::string(text);
  if (lineEnd) out += '\n';
  writeAll(fd, out);
}

}  // namespace lv
