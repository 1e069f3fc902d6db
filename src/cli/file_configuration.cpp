#include "cli/file_configuration.h"

#include "cli/log.h"

namespace cli {

std::vector<api::Request> readFileConfiguration(const std::string&) { fatal("file configuration: not built yet"); }
void writeFileConfiguration(const std::string&, const std::vector<api::Request>&) { fatal("file configuration: not built yet"); }
void applyFileConfiguration(const std::vector<api::Request>&) { fatal("file configuration: not built yet"); }

}  // namespace cli
