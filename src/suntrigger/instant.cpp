/*
 * Implements instants that carry the zone they are shown in. Zone::offsetAt picks an offset by
 * kind, asking the C library's local zone for Local, and Instant derives its local calendar day
 * from its seconds plus that offset. now reads the wall clock as a local-zone instant.
 * parseRfc3339 checks each field, converts wall time to UTC seconds and picks a UTC, fixed or
 * local zone, and formatRfc3339 prints in the instant's own offset.
 */
#include "suntrigger/instant.h"

#include <ctime>

#include "value/format.h"
#include "value/local_time.h"
#include "value/rfc3339.h"

namespace suntrigger {

namespace {

constexpr std::int64_t nanosPerSecond = 1'000'000'000;

// Rounds toward negative infinity: floorDiv(-1, 1'000'000'000) is -1, where plain division gives
// 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int32_t localOffsetAt(std::int64_t unixSeconds) {
  const auto local = value::localZoneAt(unixSeconds);
  // If the local zone cannot be found, the offset falls back to 0, as for UTC.
  return local ? local->offsetSeconds : 0;
}

std::int32_t Zone::offsetAt(std::int64_t unixSeconds) const {
  switch (kind) {
    case Kind::Utc: return 0;
    case Kind::Fixed: return offset;
    case Kind::Local: return localOffsetAt(unixSeconds);
  }
  return 0;
}

Instant Instant::plusNanoseconds(std::int64_t ns) const {
  // Split first so that no sum can overflow.
  const std::int64_t wholeSeconds = floorDiv(ns, nanosPerSecond);
  // The % operator truncates toward zero, so a negative remainder is shifted up. For
  // -1'000'000'001, wholeSeconds is -2 and rest goes from -1 to 999'999'999.
  std::int64_t rest = ns % nanosPerSecond;
  if (rest < 0) rest += nanosPerSecond;
  rest += nanoseconds;
  Instant out{seconds + wholeSeconds, 0, zone};
  // rest is the sum of two values each below one second, so at most one carry is needed:
  // 900'000'000 + 200'000'000 becomes 100'000'000 plus one second.
  if (rest >= nanosPerSecond) {
    rest -= nanosPerSecond;
    ++out.seconds;
  }
  out.nanoseconds = static_cast<std::int32_t>(rest);
  return out;
}

std::int64_t Instant::localDay() const {
  std::int64_t days, secondOfDay;
  // Adding the offset before splitting makes the day the one the zone shows, not the UTC day.
  value::splitDays(seconds + offset(), days, secondOfDay);
  return days;
}

value::CivilDate Instant::localDate() const { return value::civilFromDays(localDay()); }

value::CivilDate Instant::utcDate() const {
  std::int64_t days, secondOfDay;
  value::splitDays(seconds, days, secondOfDay);
  return value::civilFromDays(days);
}

Instant now() {
  std::timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec), Zone::local()};
}

namespace {

value::Result<Instant> badTime(std::string_view text, std::string_view why) {
  return value::fail("parsing time " + value::quote(text) + ": " + std::string(why));
}

}  // namespace

value::Result<Instant> parseRfc3339(std::string_view s) {
  std::string_view rest = s;
  value::CivilTime civil;
  std::int32_t nanos;
  // readCivil consumes the date and time and leaves only the zone part in `rest`.
  if (!value::readCivil(rest, 'T', true, civil, nanos)) return badTime(s, "not an RFC 3339 date-time");
  switch (value::invalidField(civil)) {
    case value::CivilField::None: break;
    case value::CivilField::Month: return badTime(s, "month out of range");
    case value::CivilField::Day: return badTime(s, "day out of range");
    case value::CivilField::Hour: return badTime(s, "hour out of range");
    case value::CivilField::Minute: return badTime(s, "minute out of range");
    case value::CivilField::Second: return badTime(s, "second out of range");
  }
  const std::int64_t wall = value::secondsFromCivil(civil);
  // Only exactly "Z" takes this path; any other remainder goes to the offset reader.
  if (rest == "Z") return Instant{wall, nanos, Zone::utc()};

  value::Offset zone;
  // The offset must be the whole remainder.
  if (!value::readOffset(rest, true, zone) || !rest.empty()) return badTime(s, "not an RFC 3339 date-time");
  if (zone.hours > 23) return badTime(s, "time zone hour out of range");
  if (zone.minutes > 59) return badTime(s, "time zone minute out of range");
  const std::int32_t offset = zone.seconds();
  // Subtracting the offset gives UTC seconds: 05:30 at +05:30 is 19800 seconds past UTC midnight,
  // so the instant lands on midnight.
  Instant t{wall - offset, nanos, Zone::fixed(offset)};
  // Matching the local offset at this very instant makes the result follow the local zone's
  // daylight-saving changes in later arithmetic.
  if (localOffsetAt(t.seconds) == offset) t.zone = Zone::local();
  return t;
}

std::string formatRfc3339(const Instant& t) {
  // Offsets are shown to the minute; seconds of an old local mean time are dropped.
  std::string out;
  // The nanoseconds are not passed on, so no fraction is ever printed.
  value::appendRfc3339(out, t.seconds, 0, t.offset());
  return out;
}

}  // namespace suntrigger
