#pragma once
// Installing a request list as the daemon's file configuration (macOS) and having the daemon
// read it again.
#include <string>
#include <vector>

#include "api/request.h"
#include "cli/reasons.h"
#include "value/error.h"

namespace cli {

// Ends the process: status 0 once installed, else through cli::fatal.
[[noreturn]] void applyFileConfiguration(const std::vector<api::Request>& requests);

// Where applyFileConfiguration installs the document on macOS, and how it has the daemon read
// it again. A test gives its own folder and command.
struct InstallPlaces {
  std::string directory = "/Library/Application Support/Lumivane/Configuration";
  std::vector<std::string> reloadCommand = {"/usr/bin/killall", "-HUP", "tarnwick.lumivane.lvd"};
};

// applyFileConfiguration's steps after the system check: only the super-user may; the folder
// (mode 0750, owner user id 0, group kept), "lvd.plist" in it (0640), then the reload command.
// Fails with the message that applyFileConfiguration logs.
ReasonedResult installFileConfiguration(const std::string& document, const InstallPlaces& places = {});

}  // namespace cli
