#include "net/mdns/browse.h"

namespace mdns {

value::Result<void> BrowseServices(std::chrono::seconds, std::string_view, std::string_view,
                                   const std::function<void(const std::string&)>&) {
  return value::fail("service browsing: not built yet");
}

}  // namespace mdns
