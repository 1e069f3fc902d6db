/*
 * Gives runRequests a body that ends every call through fatal, whatever it gets.
 */
#include "cli/request_run.h"

#include "cli/log.h"

namespace cli {

void runRequests(const Options&, const std::vector<api::Request>&) { fatal("request run: not built yet"); }

}  // namespace cli
