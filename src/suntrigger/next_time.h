#pragma once
#include <string>
#include <string_view>

#include "suntrigger/instant.h"
#include "suntrigger/parameters.h"
#include "value/error.h"

namespace suntrigger {

// The mode's whole answer: reads the JSON parameters and gives the next time of the sun event
// as a JSON string. A given time is moved on by one second (the answer is strictly after it);
// no time, or the zero time, means now. The search itself is nextTime.
value::Result<std::string> NextTime(std::string_view input);

// The search (next_time.cpp says how): the first time after p.time (the current time when unset) at which the event, shifted by
// p.offset, happens, looking at most 366 days ahead.
value::Result<Instant> nextTime(const Parameters& p);

}  // namespace suntrigger
