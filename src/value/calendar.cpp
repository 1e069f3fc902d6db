#include "value/calendar.h"

#include <limits>

namespace value {

// The era-based conversion: exact for the whole proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}


CivilTime civilFromSeconds(std::int64_t wallSeconds) {
  std::int64_t days, secondOfDay;
  splitDays(wallSeconds, days, secondOfDay);
  const CivilDate date = civilFromDays(days);
  const auto rest = static_cast<unsigned>(secondOfDay);
  return {date.year, date.month, date.day, rest / 3600, rest / 60 % 60, rest % 60};
}

CivilField invalidField(const CivilTime& t, bool leapSecond) {
  if (t.month < 1 || t.month > 12) return CivilField::Month;
  if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) return CivilField::Day;
  if (t.hour > 23) return CivilField::Hour;
  if (t.minute > 59) return CivilField::Minute;
  if (t.second > (leapSecond ? 60u : 59u)) return CivilField::Second;
  return CivilField::None;
}

std::int64_t secondsFromCivil(const CivilTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + std::int64_t{t.hour} * 3600 + t.minute * 60 + t.second;
}

double secondsSince2001(std::int64_t unixSeconds, std::int32_t nanoseconds) {
  std::int64_t since;
  if (__builtin_sub_overflow(unixSeconds, epoch2001, &since)) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(since) + static_cast<double>(nanoseconds) * 1e-9;
}

}  // namespace value
