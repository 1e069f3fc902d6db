#include "net/lv/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace lv {
namespace {

// Feeds `input` through a pipe and reads one line from it.
value::Result<std::string> lineFrom(const std::string& input) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  auto line = readLine(fds[0]);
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
  EXPECT_FALSE(readPassword(fds[0], [&] { shown = true; }));
  EXPECT_TRUE(shown);  // the prompt still shows before the failure
  ::close(fds[0]);
  ::close(fds[1]);
}

// An answer typed the moment the prompt appears is read, and never echoed.
TEST(Terminal, PasswordTypedAtThePromptIsReadWithoutEcho) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto typed = readPassword(slave, [&] {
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

TEST(Terminal, DaemonTextPassesUnchangedToAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  writeDaemonText(fds[1], "\x1b[31mred", true);
  ::close(fds[1]);
  char buffer[32];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, n), "\x1b[31mred\n");
}

}  // namespace
}  // namespace lv
