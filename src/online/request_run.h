#pragma once
#include <vector>

#include "api/request.h"
#include "cli/options.h"

namespace online {

// Connects to the daemon the options name, runs the requests and prints the results.
// Ends the process: status 0 after printing, through cli::fatal on any failure.
[[noreturn]] void runRequests(const cli::Options& options, std::vector<api::Request>& requests);

}  // namespace online
