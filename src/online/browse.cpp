#include "online/browse.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/log.h"
#include "cli/standard_streams.h"
#include "net/mdns/browse.h"
#include "online/connection.h"
#include "value/format.h"

namespace online {

using cli::Reason, cli::fatal, cli::finishOutput, cli::flushOutput, cli::log, cli::writeOutput;

namespace {
constexpr std::chrono::seconds browseTimeout{30};

// A printed line must lead back to the daemon: the URL reads back as the announced host name
// (a name holding "/" or ":" would not), and the daemon's port is one that may be dialled.
bool leadsBack(const mdns::ServiceAnswer& answer, std::string_view printed) {
  auto url = parseUrl(printed);
  return url && url->host == answer.hostName && url->path.empty() &&
         !invalidPort(answer.hostName + ":" + std::to_string(answer.port));
}

}  // namespace

void browse() {
  auto browsed = mdns::BrowseServices(browseTimeout, "", "_lv._tcp.", [](const mdns::ServiceAnswer& answer) {
    const std::string url = "dnssd://" + answer.hostName;
    if (!leadsBack(answer, url)) {
      log({"ignoring announced host:", value::quote(answer.hostName), "port", std::to_string(answer.port)});
      return;
    }
    writeOutput(url + "\n");
    flushOutput();  // each name as it is found; a failure is reported at the end
  });
  if (!browsed) fatal(Reason::invalidBrowse, browsed.error().text());
  // Names still on their way are dropped: the time limit is the end of the mode.
  if (auto finished = finishOutput(); !finished) fatal(Reason::invalidOutput, finished.error().text());
  std::_Exit(0);
}

}  // namespace online
