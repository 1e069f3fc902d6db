#pragma once
// The running program's own file, symbolic links resolved: where lvctl finds its module.
#include <string>

namespace platform {

struct ExecutablePath {
  std::string path;   // absolute; empty on failure
  std::string error;  // why it could not be found; empty on success
};

ExecutablePath FindExecutablePath();

}  // namespace platform
