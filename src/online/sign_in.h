#pragma once
#include "cli/options.h"
#include "online/connection.h"

namespace online {

// Signs in on the run's connection with credentials from the netrc file, the URL or the
// terminal. Returns only after a successful sign-in; every failure ends the process.
void signIn(Connection& connection, const cli::Options& options);

}  // namespace online
