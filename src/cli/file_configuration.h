#pragma once
// File configurations: a request list stored as a property list whose root is an array of
// {"request": name, "parameters": {...}} dictionaries.
#include <string>
#include <string_view>
#include <vector>

#include "api/request.h"
#include "value/error.h"
#include "value/value.h"

namespace cli {

// Each of these ends the process through cli::fatal on failure.
std::vector<api::Request> readFileConfiguration(const std::string& path);
[[noreturn]] void writeFileConfiguration(const std::string& path, const std::vector<api::Request>& requests);
[[noreturn]] void applyFileConfiguration(const std::vector<api::Request>& requests);

// The pure halves of the above.
value::Result<std::vector<api::Request>> decodeFileConfiguration(std::string_view data);
// The XML document; empty parameter maps are left out.
value::Result<std::string> encodeFileConfiguration(const std::vector<api::Request>& requests);

}  // namespace cli
