#pragma once
#include <string>
#include <string_view>

namespace cli {

// "open x: no such file or directory": a failed system call on a path, the way the front end's
// messages word it (the system's text in lower case).
std::string systemError(std::string_view op, std::string_view path, int err);

}  // namespace cli
