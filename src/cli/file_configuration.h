#pragma once
// Reading a file configuration in place of the request words, and writing the requests as one
// instead of sending them: to standard output, to an open descriptor or to a file.
#include <string>
#include <vector>

#include "api/request.h"

namespace cli {

// Each of these ends the process through cli::fatal on failure.
std::vector<api::Request> readFileConfiguration(const std::string& path);
[[noreturn]] void writeFileConfiguration(const std::string& path, const std::vector<api::Request>& requests);

}  // namespace cli
