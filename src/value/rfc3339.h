#pragma once
// Date texts in the RFC 3339 manner ("2024-03-09T14:05:00.25+01:00") and their parts, for every
// writer and reader of dates: the property lists, JSON, the value's text form, the sun trigger
// and the date forms of parameters.
#include <cstdint>
#include <string>
#include <string_view>

#include "value/calendar.h"

namespace value {

// Two digits of n (0..99).
inline void appendTwo(std::string& out, unsigned n) {
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
}
// Four digits for the years of yearInRange; others with a sign where negative, padded to four
// characters ("-001", "10000"), as a message shows them.
void appendYear(std::string& out, std::int64_t year);
// "YYYY-MM-DD", then `separator`, then "hh:mm:ss".
void appendCivil(std::string& out, const CivilTime& t, char separator);
// "." and the digits of the nanoseconds without trailing zeros; nothing for 0.
void appendFraction(std::string& out, std::int32_t nanoseconds);
// "+hh:mm" (colon) or "+hhmm" of an offset east of UTC; seconds of an old local mean time are
// dropped, and the sign of less than a minute with them.
void appendOffset(std::string& out, std::int32_t offsetSeconds, bool colon);

// Whether the instant shown at that offset has a year that appendRfc3339 writes.
bool rfc3339Writable(std::int64_t seconds, std::int32_t offsetSeconds);
// "2024-03-09T14:05:00.25+01:00": the instant shown at its offset, a fraction when there is one,
// "Z" for offset 0. False, with nothing appended, when the year there lies outside yearInRange.
bool appendRfc3339(std::string& out, std::int64_t seconds, std::int32_t nanoseconds, std::int32_t offsetSeconds);

// Readers take their part from the front of `s` and leave the rest; false when it does not fit.
// Only the syntax is checked: invalidField checks the ranges.
//
// "YYYY-MM-DD", `separator`, "hh:mm:ss", then with `fraction` an optional "." and at least one
// digit (digits past the ninth are dropped).
bool readCivil(std::string_view& s, char separator, bool fraction, CivilTime& t, std::int32_t& nanoseconds);
// "+hh:mm" (colon) or "+hhmm", either sign, as written: hours and minutes are not checked.
struct Offset {
  bool negative = false;
  unsigned hours = 0, minutes = 0;
  std::int32_t seconds() const {
    const auto s = static_cast<std::int32_t>((hours * 60 + minutes) * 60);
    return negative ? -s : s;
  }
};
bool readOffset(std::string_view& s, bool colon, Offset& offset);

}  // namespace value
