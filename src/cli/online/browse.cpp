#include "cli/online/browse.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/log.h"
#include "net/mdns/browse.h"

namespace cli {
namespace {
constexpr std::chrono::seconds browseTimeout{30};
}

void browse() {
  auto browsed = mdns::BrowseServices(browseTimeout, "", "_lv._tcp.", [](const std::string& host) {
    const std::string line = "dnssd://" + host + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });
  if (!browsed) fatal("invalid: " + browsed.error().text());
  // Names still on their way are dropped: the time limit is the end of the mode.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace cli
