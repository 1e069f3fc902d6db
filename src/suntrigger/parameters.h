#pragma once
// The sun trigger's input: a place, an event, a start time, an offset and a flag.
#include <cstdint>
#include <optional>
#include <string_view>

#include "suntrigger/at.h"
#include "suntrigger/instant.h"
#include "value/error.h"

namespace suntrigger {

struct Parameters {
  At at = At::AstronomicalDawn;
  double longitude = 0;   // "long", degrees east
  double latitude = 0;    // "lat", degrees north
  double elevation = 0;   // "elev", metres
  std::optional<Instant> time;  // "time"; none means the current time
  std::int32_t offset = 0;      // "offset", seconds added to the event
  std::int32_t limit = 0;       // "limit": non-zero lets the event itself lie before the start
};

// Reads one JSON object (or null). Keys match regardless of letter case, unknown keys are
// ignored, null members leave their field alone.
value::Result<Parameters> decodeParameters(std::string_view json);

}  // namespace suntrigger
