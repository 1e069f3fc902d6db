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

// Where applyFileConfiguration installs the document on macOS, and how it has the daemon read
// it again. A test gives its own folder and command.
struct InstallPlaces {
  std::string directory = "/Library/Application Support/Lumivane/Configuration";
  std::vector<std::string> reloadCommand = {"/usr/bin/killall", "-HUP", "tarnwick.lumivane.lvd"};
};

// applyFileConfiguration's steps after the system check: only the super-user may; the folder
// (mode 0750, owner user id 0, group kept), "lvd.plist" in it (0640), then the reload command.
// Fails with the message that applyFileConfiguration logs.
value::Result<void> installFileConfiguration(const std::string& document, const InstallPlaces& places = {});

}  // namespace cli
