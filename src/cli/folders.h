#pragma once
// Creating a folder with its missing ancestors, for files written where no folder is yet.
#include <sys/types.h>

#include <string>

#include "value/error.h"

namespace cli {

// Creates the folder `dir` and its missing ancestors with `mode` (less the umask); existing ones
// are left as they are. Fails with "mkdir DIR: <system text>".
value::Result<void> makeDirectories(const std::string& dir, mode_t mode);

}  // namespace cli
