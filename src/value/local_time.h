#pragma once
// The local time zone's offset and abbreviation at an instant, for every instant a date holds.
// The C library answers through time_t, which some libraries keep at 32 bits (years 1901 to
// 2038): an instant past that end is looked up at the same wall-clock date of an earlier year
// that has the same calendar (leap year and weekday of 1 January), where the zone's standing
// rules give the same answer; an instant before its start has no answer rather than a wrapped
// one. Where time_t is 64 bits, the library answers directly.
#include <cstdint>
#include <optional>
#include <string_view>

namespace value {

struct LocalZoneAt {
  std::int32_t offsetSeconds = 0;
  std::string_view abbreviation;  // valid until the local zone (TZ) changes
};

// None where the C library cannot tell (an instant before its time_t range, a year it cannot
// hold).
std::optional<LocalZoneAt> localZoneAt(std::int64_t unixSeconds);

// localZoneAt as it works where time_t holds only [first, last]; for tests of narrower ranges.
std::optional<LocalZoneAt> localZoneWithin(std::int64_t unixSeconds, std::int64_t first, std::int64_t last);

}  // namespace value
