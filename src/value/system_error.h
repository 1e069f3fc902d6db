#pragma once
#include <string>
#include <string_view>

namespace value {

// "open /x: No such file or directory": a failed system call on a named object, with the
// system's own text for `err` unchanged, the same for every message that carries one.
std::string SystemErrorText(std::string_view op, std::string_view name, int err);

}  // namespace value
