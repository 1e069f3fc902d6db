#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "value/error.h"

namespace mdns {

// Browses for `serviceType` in `domain` ("" for "local.") until `timeout` ends, handing each
// newly seen instance's host name to `deliver`. Returns an error only when it cannot start.
value::Result<void> BrowseServices(std::chrono::seconds timeout, std::string_view domain,
                                   std::string_view serviceType,
                                   const std::function<void(const std::string&)>& deliver);

}  // namespace mdns
