#pragma once
// Terminal input and output for the interactive sign-in.
#include <functional>
#include <string>
#include <string_view>

#include "value/error.h"

namespace lv {

// One line from the file descriptor, without its line feed and a carriage return before it.
// The end of input with nothing read fails.
value::Result<std::string> ReadLine(int fd);

// A password typed at the terminal on `fd` without echo, with the terminal's line editing:
// its erase key and backspace remove the last character, Ctrl-U the line, and Ctrl-D on an
// empty line fails the read. Echo stays off across a stop (Ctrl-Z) and continue; a signal that
// stops or ends the process restores the terminal first. `showPrompt` runs once echo is off (or
// before failing). Fails when `fd` is no terminal.
value::Result<std::string> ReadPassword(int fd, const std::function<void()>& showPrompt);

// Writes a daemon-supplied text to `fd`; on a terminal its control characters are escaped so
// that a daemon cannot drive the user's terminal.
void WriteDaemonText(int fd, std::string_view text, bool lineEnd);

}  // namespace lv
