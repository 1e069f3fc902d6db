#pragma once
// Proleptic Gregorian calendar arithmetic on days since 1970-01-01, valid for every int64 range
// that a date-time can hold without overflow.
#include <cstdint>

namespace value {

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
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

}  // namespace value
