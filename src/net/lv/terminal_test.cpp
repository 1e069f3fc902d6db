#include "net/lv/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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
  EXPECT_FALSE(readPassword(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);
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
