#pragma once
#include "cli/online/connection.h"
#include "cli/options.h"

namespace cli {

// Signs in on the run's connection with credentials from the netrc file, the URL or the
// terminal. Returns only after a successful sign-in; every failure ends the process.
void signIn(Connection& connection, const Options& options);

}  // namespace cli
