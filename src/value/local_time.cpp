#include "value/local_time.h"

#include <ctime>
#include <limits>
#include <mutex>

#include "value/calendar.h"

namespace value {

namespace {

std::int64_t weekdayOfNewYear(std::int64_t year) {
  const std::int64_t w = daysFromCivil(year, 1, 1) % 7;
  return w < 0 ? w + 7 : w;
}

// How many days to go back from `unixSeconds` to the same date and time of day in a year
// before `last`'s that has the same calendar. Any 28 years without a skipped leap year hold all
// fourteen calendars, so the search is short.
std::optional<std::int64_t> daysBackToEquivalentYear(std::int64_t unixSeconds, std::int64_t last) {
  std::int64_t days, secondOfDay;
  splitDays(unixSeconds, days, secondOfDay);
  const std::int64_t year = civilFromDays(days).year;
  splitDays(last, days, secondOfDay);
  const std::int64_t lastYear = civilFromDays(days).year;
  for (std::int64_t candidate = lastYear - 1; candidate > lastYear - 60; --candidate) {
    if (isLeapYear(candidate) == isLeapYear(year) && weekdayOfNewYear(candidate) == weekdayOfNewYear(year))
      return daysFromCivil(year, 1, 1) - daysFromCivil(candidate, 1, 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<LocalZoneAt> localZoneWithin(std::int64_t unixSeconds, std::int64_t first, std::int64_t last) {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
  std::int64_t probe = unixSeconds;
  if (probe < first) return std::nullopt;
  if (probe > last) {
    const auto back = daysBackToEquivalentYear(probe, last);
    if (!back) return std::nullopt;
    probe -= *back * 86400;
  }
  const std::time_t t = static_cast<std::time_t>(probe);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return LocalZoneAt{static_cast<std::int32_t>(tm.tm_gmtoff), tm.tm_zone != nullptr ? tm.tm_zone : ""};
}

std::optional<LocalZoneAt> localZoneAt(std::int64_t unixSeconds) {
  if constexpr (sizeof(std::time_t) >= sizeof(std::int64_t)) {
    return localZoneWithin(unixSeconds, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max());
  } else {
    return localZoneWithin(unixSeconds, std::numeric_limits<std::time_t>::min(),
                           std::numeric_limits<std::time_t>::max());
  }
}

}  // namespace value
