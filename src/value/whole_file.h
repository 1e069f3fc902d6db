#pragma once
// Files are read whole: one reader for every file and stream the tool takes in.
#include <string>
#include <string_view>

#include "value/error.h"

namespace value {

// Everything until the end of `fd`; a failure reads "read NAME: <system text>".
Result<std::string> ReadAll(int fd, std::string_view name);

// The whole file; failures read "open PATH: <system text>" or "read PATH: <system text>".
Result<std::string> ReadFile(const std::string& path);

}  // namespace value
