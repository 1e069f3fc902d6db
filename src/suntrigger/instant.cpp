#include "suntrigger/instant.h"

#include <ctime>
#include <mutex>

#include "value/format.h"

namespace suntrigger {

namespace {

constexpr std::int64_t nanosPerSecond = 1'000'000'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int32_t localOffsetAt(std::int64_t unixSeconds) {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff);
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
  std::int64_t rest = ns % nanosPerSecond;
  if (rest < 0) rest += nanosPerSecond;
  rest += nanoseconds;
  Instant out{seconds + wholeSeconds, 0, zone};
  if (rest >= nanosPerSecond) {
    rest -= nanosPerSecond;
    ++out.seconds;
  }
  out.nanoseconds = static_cast<std::int32_t>(rest);
  return out;
}

std::int64_t Instant::localDay() const { return floorDiv(seconds + offset(), 86400); }

value::CivilDate Instant::localDate() const { return value::civilFromDays(localDay()); }

value::CivilDate Instant::utcDate() const { return value::civilFromDays(floorDiv(seconds, 86400)); }

Instant now() {
  std::timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec), Zone::local()};
}

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

value::Result<Instant> badTime(std::string_view text, std::string_view why) {
  return value::fail("parsing time " + value::quote(text) + ": " + std::string(why));
}

}  // namespace

value::Result<Instant> parseRfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!(digits(s, 0, 4, year) && s.size() > 4 && s[4] == '-' && digits(s, 5, 2, month) && s.size() > 7 &&
        s[7] == '-' && digits(s, 8, 2, day) && s.size() > 10 && s[10] == 'T' && digits(s, 11, 2, hour) &&
        s.size() > 13 && s[13] == ':' && digits(s, 14, 2, minute) && s.size() > 16 && s[16] == ':' &&
        digits(s, 17, 2, second))) {
    return badTime(s, "not an RFC 3339 date-time");
  }
  if (month < 1 || month > 12) return badTime(s, "month out of range");
  if (day < 1 || static_cast<unsigned>(day) > value::daysInMonth(year, static_cast<unsigned>(month)))
    return badTime(s, "day out of range");
  if (hour > 23) return badTime(s, "hour out of range");
  if (minute > 59) return badTime(s, "minute out of range");
  if (second > 59) return badTime(s, "second out of range");

  std::size_t i = 19;
  std::int32_t nanos = 0;
  if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
    // Digits past the ninth are below a nanosecond: read and dropped.
    ++i;
    int count = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++count) {
      if (count < 9) nanos = nanos * 10 + (s[i] - '0');
    }
    for (; count < 9; ++count) nanos *= 10;
  }

  const std::int64_t wall = value::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                            hour * 3600 + minute * 60 + second;
  const std::string_view zone = s.substr(i);
  if (zone == "Z") return Instant{wall, nanos, Zone::utc()};

  int zh, zm;
  if (!(zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2, zh) && zone[3] == ':' &&
        digits(zone, 4, 2, zm))) {
    return badTime(s, "not an RFC 3339 date-time");
  }
  if (zh > 23) return badTime(s, "time zone hour out of range");
  if (zm > 59) return badTime(s, "time zone minute out of range");
  std::int32_t offset = (zh * 60 + zm) * 60;
  if (zone[0] == '-') offset = -offset;
  Instant t{wall - offset, nanos, Zone::fixed(offset)};
  if (localOffsetAt(t.seconds) == offset) t.zone = Zone::local();
  return t;
}

std::string formatRfc3339(const Instant& t) {
  const std::int32_t offset = t.offset();
  const std::int64_t wall = t.seconds + offset;
  const std::int64_t days = floorDiv(wall, 86400);
  const std::int64_t secondOfDay = wall - days * 86400;
  const value::CivilDate date = value::civilFromDays(days);

  char buf[64];
  int n = 0;
  std::int64_t year = date.year;
  if (year < 0) {
    buf[n++] = '-';
    year = -year;
  }
  n += std::snprintf(buf + n, sizeof buf - n, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(year),
                     date.month, date.day, static_cast<int>(secondOfDay / 3600),
                     static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
  if (offset == 0) {
    buf[n++] = 'Z';
  } else {
    // Offsets are shown to the minute; seconds of an old local mean time are dropped.
    int minutes = offset / 60;
    char sign = '+';
    if (minutes < 0) {
      sign = '-';
      minutes = -minutes;
    }
    n += std::snprintf(buf + n, sizeof buf - n, "%c%02d:%02d", sign, minutes / 60, minutes % 60);
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace suntrigger
