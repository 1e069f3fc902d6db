#pragma once
#include <string>
#include <string_view>

#include "suntrigger/instant.h"
#include "suntrigger/parameters.h"
#include "value/error.h"

namespace suntrigger {

// Reads the JSON parameters and gives the next time of the sun event, as a JSON string.
value::Result<std::string> NextTime(std::string_view input);

// The search: the first time after p.time (the current time when unset) at which the event, shifted by
// p.offset, happens, looking at most 366 days ahead.
value::Result<Instant> nextTime(const Parameters& p);

}  // namespace suntrigger
