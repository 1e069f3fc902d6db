#include "net/lv/terminal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_for_test.h"

namespace lv {
namespace {

// ThreadSanitizer holds a raised signal back until the next call it watches; when that call is
// the prompt's read, the process waits in it for ever.
#if defined(__SANITIZE_THREAD__)
constexpr bool signalsRaisedAtThePromptAreDeferred = true;
#else
constexpr bool signalsRaisedAtThePromptAreDeferred = false;
#endif

// Feeds `input` through a pipe and reads one line from it.
value::Result<std::string> lineFrom(const std::string& input) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  auto line = ReadLine(fds[0]);
  ::close(fds[0]);
  return line;
}

TEST(Terminal, ReadLineDropsLineEnds) {
  EXPECT_EQ(*lineFrom("ann\r\nrest"), "ann");
  EXPECT_EQ(*lineFrom("ann\n"), "ann");
  EXPECT_EQ(*lineFrom("a\rb\n"), "a\rb");
  EXPECT_EQ(*lineFrom("last"), "last");
  EXPECT_EQ(*lineFrom("\n"), "");
  EXPECT_FALSE(lineFrom(""));
}

TEST(Terminal, PasswordNeedsATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  bool shown = false;
  EXPECT_FALSE(ReadPassword(fds[0], [&] { shown = true; }));
  EXPECT_TRUE(shown);  // the prompt still shows before the failure
  ::close(fds[0]);
  ::close(fds[1]);
}

// An answer typed the moment the prompt appears is read, and never echoed.
TEST(Terminal, PasswordTypedAtThePromptIsReadWithoutEcho) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto typed = ReadPassword(slave, [&] {
    ASSERT_EQ(::write(master, "s3x\x7F" "cret\n", 9), 9);
  });
  ASSERT_TRUE(typed) << typed.error().text();
  EXPECT_EQ(*typed, "s3cret");
  struct termios state;
  ASSERT_EQ(::tcgetattr(slave, &state), 0);
  EXPECT_NE(state.c_lflag & ECHO, 0u);  // echo is back on
  ::close(slave);
  char screen[64];
  const ssize_t n = ::read(master, screen, sizeof screen);
  EXPECT_EQ(std::string_view(screen, n > 0 ? static_cast<std::size_t>(n) : 0).find("cret"), std::string_view::npos);
  ::close(master);
}

bool echoIsOn(int fd) {
  struct termios state;
  EXPECT_EQ(::tcgetattr(fd, &state), 0);
  return (state.c_lflag & ECHO) != 0;
}

// The keys typed on a fresh pseudo-terminal once the prompt shows, and what reading them gave.
// The terminal is set up as a UTF-8 terminal emulator sets it up.
value::Result<std::string> passwordTyped(const std::string& keys) {
  int master = -1, slave = -1;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios utf8;
  EXPECT_EQ(::tcgetattr(slave, &utf8), 0);
  utf8.c_iflag |= IUTF8;
  EXPECT_EQ(::tcsetattr(slave, TCSANOW, &utf8), 0);
  auto typed = ReadPassword(slave, [&] {
    EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  });
  EXPECT_TRUE(echoIsOn(slave));
  ::close(slave);
  ::close(master);
  return typed;
}

// The terminal's own line editing: its erase and kill keys, the line end, and Ctrl-D.
TEST(Terminal, PasswordUsesTheTerminalsLineEditing) {
  const struct {
    std::string keys;
    std::optional<std::string> password;  // none: the read fails
  } cases[] = {
      {"wrong\x15right\n", "right"},       // Ctrl-U erases the line
      {"ab\x7F\x7F\x15" "c\n", "c"},
      {"ab\bc\n", "ac"},                   // backspace, when it is not the erase key, still erases
      {"p\xC3\xA4\x7Fx\n", "px"},          // the erase key takes a whole character
      {"pw\r", "pw"},
      {"\n", ""},
      {"\x04", std::nullopt},                // Ctrl-D on an empty line: no answer, not a hang
      {"abc\x15\x04", std::nullopt},         // the line erased first, then Ctrl-D
      {"pw\x04\x04", "pw"},                  // Ctrl-D after text hands it over; the next one ends
  };
  for (const auto& c : cases) {
    auto typed = passwordTyped(c.keys);
    if (c.password) {
      ASSERT_TRUE(typed) << c.keys << ": " << typed.error().text();
      EXPECT_EQ(*typed, *c.password) << c.keys;
    } else {
      EXPECT_FALSE(typed) << c.keys;
    }
  }
}

// Every signal that ends the process restores the terminal first: those a user sends, and those
// a timer, a limit or the process itself raises.
TEST(Terminal, EndingSignalsRestoreTheTerminal) {
  if (signalsRaisedAtThePromptAreDeferred) GTEST_SKIP() << "ThreadSanitizer defers a raised signal";
  for (const int signal : {SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGXCPU, SIGPIPE, SIGABRT}) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const struct rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      (void)ReadPassword(slave, [signal] { std::raise(signal); });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_TRUE(echoIsOn(slave)) << signal;
    ::close(slave);
    ::close(master);
  }
}

// Ctrl-Z gives the terminal back with echo on; continuing switches echo off again before the
// rest of the password is typed.
TEST(Terminal, EchoStaysOffAcrossStopAndContinue) {
  if (signalsRaisedAtThePromptAreDeferred) GTEST_SKIP() << "ThreadSanitizer defers a raised signal";
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process group of its own whose parent is in the same session: the stop is not discarded.
    ::setpgid(0, 0);
    auto typed = ReadPassword(slave, [] { std::raise(SIGTSTP); });
    ::_exit(typed && *typed == "s3cret" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(echoIsOn(slave));  // the shell's terminal, while the job is stopped
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  // Continued, the child switches echo off; wait for that, bounded in count, not in time.
  bool quiet = false;
  for (int i = 0; i < 2000 && !quiet; ++i) {
    quiet = !echoIsOn(slave);
    if (!quiet) ::usleep(1000);
  }
  EXPECT_TRUE(quiet);
  ASSERT_EQ(::write(master, "s3cret\n", 7), 7);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(echoIsOn(slave));
  ::close(slave);
  char screen[256];
  const ssize_t n = ::read(master, screen, sizeof screen);
  EXPECT_EQ(std::string_view(screen, n > 0 ? static_cast<std::size_t>(n) : 0).find("s3cret"), std::string_view::npos);
  ::close(master);
}

TEST(Terminal, DaemonTextPassesUnchangedToAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  WriteDaemonText(fds[1], "\x1b[31mred", true);
  ::close(fds[1]);
  char buffer[32];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, n), "\x1b[31mred\n");
}

}  // namespace
}  // namespace lv
