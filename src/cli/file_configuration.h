#pragma once
#include <string>
#include <vector>

#include "api/request.h"

namespace cli {

// Each of these ends the process through cli::fatal on failure.
std::vector<api::Request> readFileConfiguration(const std::string& path);
[[noreturn]] void writeFileConfiguration(const std::string& path, const std::vector<api::Request>& requests);
[[noreturn]] void applyFileConfiguration(const std::vector<api::Request>& requests);

}  // namespace cli
