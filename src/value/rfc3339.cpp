/*
 * Writes and reads the date texts of the header. appendRfc3339 shifts the instant by its offset,
 * checks the year, then builds the text from appendCivil, appendFraction and appendOffset. Readers
 * take a string_view by reference and remove only what they matched, and only when they succeed,
 * so readCivil and readOffset can be chained over one text.
 */
#include "value/rfc3339.h"

#include <cstdio>
#include <limits>

#include "value/ascii.h"

namespace value {

void appendYear(std::string& out, std::int64_t year) {
  // Years 0 to 9999 go out as two two-digit halves (2024 as 20 and 24); others go through
  // snprintf, whose %04 counts the sign, so -1 becomes "-001".
  if (yearInRange(year)) {
    const auto y = static_cast<unsigned>(year);
    appendTwo(out, y / 100);
    appendTwo(out, y % 100);
    return;
  }
  char buffer[24];
  const int n = std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(year));
  out.append(buffer, static_cast<std::size_t>(n));
}

void appendCivil(std::string& out, const CivilTime& t, char separator) {
  appendYear(out, t.year);
  out += '-';
  appendTwo(out, t.month);
  out += '-';
  appendTwo(out, t.day);
  out += separator;
  appendTwo(out, t.hour);
  out += ':';
  appendTwo(out, t.minute);
  out += ':';
  appendTwo(out, t.second);
}

void appendFraction(std::string& out, std::int32_t nanoseconds) {
  if (nanoseconds == 0) return;
  char digits[9];
  auto n = static_cast<std::uint32_t>(nanoseconds);
  for (int i = 8; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
  // 250'000'000 fills "250000000" and is trimmed to "25"; the trim loop stops because a nonzero
  // value has some digit other than '0'.
  std::size_t length = 9;
  while (digits[length - 1] == '0') --length;
  out += '.';
  out.append(digits, length);
}

void appendOffset(std::string& out, std::int32_t offsetSeconds, bool colon) {
  // The sign goes with the whole minutes: less than a minute west shows as "+00:00", since
  // "-00:00" would say that the offset is unknown.
  const std::int32_t whole = offsetSeconds / 60;
  out += whole < 0 ? '-' : '+';
  const std::uint32_t minutes = whole < 0 ? 0u - static_cast<std::uint32_t>(whole) : static_cast<std::uint32_t>(whole);
  // Offsets read from a text may reach 99:99: only such a text gives three digits of hours.
  if (minutes / 60 < 100) {
    appendTwo(out, minutes / 60);
  } else {
    out += std::to_string(minutes / 60);
  }
  if (colon) out += ':';
  appendTwo(out, minutes % 60);
}

bool rfc3339Writable(std::int64_t seconds, std::int32_t offsetSeconds) {
  std::int64_t wall;
  return !__builtin_add_overflow(seconds, offsetSeconds, &wall) && wall >= firstWallSecond && wall <= lastWallSecond;
}

bool appendRfc3339(std::string& out, std::int64_t seconds, std::int32_t nanoseconds, std::int32_t offsetSeconds) {
  std::int64_t wall;
  if (__builtin_add_overflow(seconds, offsetSeconds, &wall)) return false;
  const CivilTime t = civilFromSeconds(wall);
  // Both refusals come before anything is appended, so a false leaves out unchanged; the year
  // tested is that of the wall clock at the offset, not of UTC.
  if (!yearInRange(t.year)) return false;
  appendCivil(out, t, 'T');
  appendFraction(out, nanoseconds);
  // Only an offset of exactly 0 is written as Z; -52 seconds writes "+00:00".
  if (offsetSeconds == 0) {
    out += 'Z';
  } else {
    appendOffset(out, offsetSeconds, true);
  }
  return true;
}

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t count, unsigned& out) {
  // False when the field would run past the end of s, before readDigits sees it.
  if (at + count > s.size()) return false;
  const auto n = readDigits(s.substr(at, count), 10, std::numeric_limits<unsigned>::max());
  if (n) out = unsigned(*n);
  return n.has_value();
}

}  // namespace

bool readCivil(std::string_view& s, char separator, bool fraction, CivilTime& t, std::int32_t& nanoseconds) {
  // The length check of 19 comes first so that the separator tests, s[4] to s[16], stay inside s.
  unsigned year;
  if (!(s.size() >= 19 && digits(s, 0, 4, year) && s[4] == '-' && digits(s, 5, 2, t.month) && s[7] == '-' &&
        digits(s, 8, 2, t.day) && s[10] == separator && digits(s, 11, 2, t.hour) && s[13] == ':' &&
        digits(s, 14, 2, t.minute) && s[16] == ':' && digits(s, 17, 2, t.second)))
    return false;
  t.year = year;
  std::size_t at = 19;
  nanoseconds = 0;
  // A '.' counts only with a digit after it, so ".Z" is left in s whole.
  if (fraction && at + 1 < s.size() && s[at] == '.' && s[at + 1] >= '0' && s[at + 1] <= '9') {
    int count = 0;
    for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++count)
      if (count < 9) nanoseconds = nanoseconds * 10 + (s[at] - '0');
    // Pads to nine places: ".25" reads 25, then seven multiplications by 10 give 250'000'000.
    for (; count < 9; ++count) nanoseconds *= 10;
  }
  s.remove_prefix(at);
  return true;
}

bool readOffset(std::string_view& s, bool colon, Offset& offset) {
  // Six characters with the colon at index 3, five without; the minutes start at index 4 or 3 to
  // match.
  const std::size_t size = colon ? 6 : 5;
  if (s.size() < size || (s[0] != '+' && s[0] != '-') || (colon && s[3] != ':') ||
      !digits(s, 1, 2, offset.hours) || !digits(s, colon ? 4 : 3, 2, offset.minutes))
    return false;
  offset.negative = s[0] == '-';
  s.remove_prefix(size);
  return true;
}

}  // namespace value
