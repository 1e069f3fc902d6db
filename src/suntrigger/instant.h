#pragma once
// Instants with the zone they are shown in, as the sun trigger reads and prints them.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "value/calendar.h"
#include "value/error.h"

namespace suntrigger {

// UTC ("Z"), a fixed offset, or the process's local zone with its daylight-saving rules
// (the TZ environment decides it, as the C library does).
struct Zone {
  enum class Kind { Utc, Fixed, Local };
  Kind kind = Kind::Utc;
  std::int32_t offset = 0;  // seconds east of UTC, for Fixed

  static Zone utc() { return {}; }
  static Zone fixed(std::int32_t seconds) { return {Kind::Fixed, seconds}; }
  static Zone local() { return {Kind::Local, 0}; }

  std::int32_t offsetAt(std::int64_t unixSeconds) const;
  bool operator==(const Zone&) const = default;
};

// The offset of the local zone at an instant.
std::int32_t localOffsetAt(std::int64_t unixSeconds);

struct Instant {
  std::int64_t seconds = 0;      // since 1970-01-01T00:00:00Z, rounded down
  std::int32_t nanoseconds = 0;  // 0..999'999'999
  Zone zone;

  Instant plusSeconds(std::int64_t s) const { return {seconds + s, nanoseconds, zone}; }
  Instant plusNanoseconds(std::int64_t ns) const;
  std::int32_t offset() const { return zone.offsetAt(seconds); }
  // The calendar date the instant shows in its own zone, and in UTC.
  value::CivilDate localDate() const;
  value::CivilDate utcDate() const;
  // Days since 1970-01-01 of localDate().
  std::int64_t localDay() const;

  // Order of instants only; the zone does not take part.
  std::strong_ordering operator<=>(const Instant& o) const {
    if (auto c = seconds <=> o.seconds; c != 0) return c;
    return nanoseconds <=> o.nanoseconds;
  }
  bool operator==(const Instant& o) const { return seconds == o.seconds && nanoseconds == o.nanoseconds; }
};

// The current time in the local zone.
Instant now();

// Seconds since the epoch of 0001-01-01T00:00:00Z, the instant that stands for "not given".
inline constexpr std::int64_t zeroInstantSeconds = -62135596800;

// Strict RFC 3339 ("2024-03-30T23:30:00.5+01:00"). "Z" gives UTC; a numeric offset is a fixed
// zone unless it equals the local zone's offset at that instant, which then gives the local zone.
value::Result<Instant> parseRfc3339(std::string_view text);
// RFC 3339 with whole seconds (the fraction is cut off), in the instant's zone; "Z" for offset 0.
// Empty for a year outside value::yearInRange, which no caller asks for.
std::string formatRfc3339(const Instant& t);

}  // namespace suntrigger
