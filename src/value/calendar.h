#pragma once
// Proleptic Gregorian calendar arithmetic on days since 1970-01-01, valid for every int64 range
// that a date-time can hold without overflow; and the ranges that every date of this program
// keeps to.
#include <cstdint>
#include <string_view>

namespace value {

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// A wall-clock date and time of day, as date texts write them.
struct CivilTime {
  std::int64_t year = 0;
  unsigned month = 1, day = 1;
  unsigned hour = 0, minute = 0, second = 0;
};

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
CivilDate civilFromDays(std::int64_t days);
bool isLeapYear(std::int64_t year);
unsigned daysInMonth(std::int64_t year, unsigned month);

// Splits seconds since the epoch into whole days and the second of that day (0..86399).
inline void splitDays(std::int64_t seconds, std::int64_t& days, std::int64_t& secondOfDay) {
  days = seconds / 86400;
  secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
}

// The wall-clock time `wallSeconds` after 1970-01-01T00:00:00 (an instant plus its offset).
CivilTime civilFromSeconds(std::int64_t wallSeconds);

// The first field of `t` outside its range, in the order month, day (within that month), hour,
// minute, second; None when all fit. A leap second (60) is let through when `leapSecond` is set
// and then reads as the first second of the next minute.
enum class CivilField { None, Month, Day, Hour, Minute, Second };
CivilField invalidField(const CivilTime& t, bool leapSecond = false);

// Seconds since the epoch of a wall-clock time whose fields invalidField accepts.
std::int64_t secondsFromCivil(const CivilTime& t);

// Every date text reads and writes a year of four digits: the years a date may be written in.
inline constexpr std::int64_t minYear = 0;
inline constexpr std::int64_t maxYear = 9999;
inline constexpr bool yearInRange(std::int64_t year) { return year >= minYear && year <= maxYear; }
// The same range in wall-clock seconds, for writers that check many dates: 0000-01-01T00:00:00
// to 9999-12-31T23:59:59.
inline constexpr std::int64_t firstWallSecond = -62167219200;
inline constexpr std::int64_t lastWallSecond = 253402300799;
// What a writer says, after its own prefix, of a date it cannot write.
inline constexpr std::string_view yearOutOfRange = "date year outside of range [0,9999]";

// The instants a date may hold at all: within 10^17 seconds of 2001-01-01, as far as the binary
// property-list form (a real of seconds since then) reads them back. Beyond it the seconds of a
// date lose their units and their sums with offsets approach the limits of 64 bits.
inline constexpr std::int64_t epoch2001 = 978307200;
inline constexpr double reachSeconds = 1e17;
inline bool instantInReach(double secondsSince2001) {
  return secondsSince2001 >= -reachSeconds && secondsSince2001 <= reachSeconds;
}
// The instant as seconds since 2001-01-01; -infinity where the difference overflows.
double secondsSince2001(std::int64_t unixSeconds, std::int32_t nanoseconds = 0);

}  // namespace value
