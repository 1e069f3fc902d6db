#include "cli/online/browse.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/log.h"
#include "cli/standard_streams.h"
#include "net/mdns/browse.h"

namespace cli {
namespace {
constexpr std::chrono::seconds browseTimeout{30};
}

void browse() {
  auto browsed = mdns::BrowseServices(browseTimeout, "", "_lv._tcp.", [](const std::string& host) {
    writeOutput("dnssd://" + host + "\n");
    flushOutput();  // each name as it is found; a failure is reported at the end
  });
  if (!browsed) fatal("invalid: " + browsed.error().text());
  // Names still on their way are dropped: the time limit is the end of the mode.
  if (auto finished = finishOutput(); !finished) fatal("invalid output: ", finished.error().text());
  std::_Exit(0);
}

}  // namespace cli
