/*
 * Gives signIn a body that ends every call through fatal, whatever it gets.
 */
#include "cli/sign_in.h"

#include "cli/log.h"

namespace cli {

void signIn(Connection&, const Options&) { fatal("authentication failed: not built yet"); }

}  // namespace cli
