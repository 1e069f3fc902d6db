#pragma once
#include <string>
#include <string_view>

#include "value/error.h"

namespace suntrigger {

// Reads the JSON parameters and gives the next time of the sun event, as a JSON string.
value::Result<std::string> NextTime(std::string_view input);

}  // namespace suntrigger
