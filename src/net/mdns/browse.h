#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "net/mdns/answers.h"
#include "value/error.h"

namespace mdns {

// Despite its name it returns no list: it starts a resolver and browses `serviceType` in
// `domain` ("" for "local.") until `timeout` ends, handing each delivered instance to
// `onAnswer`, which returns false to stop early. It returns when the resolver stops, which may
// be before the time limit. Fails at once, and only, when the resolver cannot start.
value::Result<void> listServices(std::chrono::steady_clock::duration timeout, std::string_view domain,
                                 std::string_view serviceType,
                                 const std::function<bool(const ServiceAnswer&)>& onAnswer);

// Browses for `serviceType` in `domain` ("" for "local.") until `timeout` ends, handing each
// delivered instance to `deliver`, on the caller's thread. Unlike listServices it always lasts
// the whole time limit, even when the resolver stops early. Returns an error only when it
// cannot start.
value::Result<void> BrowseServices(std::chrono::steady_clock::duration timeout, std::string_view domain,
                                   std::string_view serviceType,
                                   const std::function<void(const ServiceAnswer&)>& deliver);

}  // namespace mdns
