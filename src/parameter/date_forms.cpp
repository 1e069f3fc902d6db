// The date texts a "date" parameter accepts. The 24 forms are the layouts that other tools
// commonly print, tried in a fixed order; the whole text must match one form.
//
//   1, 2    RFC 3339 with Z or +hh:mm, and without a zone (read as UTC)
//   3, 4    RFC 1123 (mail and HTTP headers), with +hhmm and with a zone name
//   5, 6    RFC 822, two-digit year, no seconds, with +hhmm and with a zone name
//   7       RFC 850 (full weekday, day-month-year with hyphens)
//   8       the C library's asctime, day padded with a space
//   9       the Unix date command's default output
//   10      like 8 with a two-digit day and +hhmm before the year
//   11      the text form of a date value (what "string" coercion of a date writes), so a
//           date coerced to text reads back; the zone name after the offset is only a label
//   12, 13  a date alone, ISO 8601 and day-month-year (midnight UTC)
//   14      ISO 8601 with T and a basic +hhmm offset
//   15-19   date and time with a space instead of T: " +hh:mm", " +hhmm", "Z or +hh:mm",
//           "Z or +hhmm" right after the seconds, and no zone
//   20      a clock time with AM/PM (1 January of year 0)
//   21-24   the syslog stamp of RFC 3164 (no year), plain and with 3, 6 and 9 fraction digits
//
// Since a form must match the whole text, the order rarely decides. Where it does:
//   - 21 comes before 22-24 and takes a fraction of any length after its seconds, so 22-24
//     are never reached; they are kept so that the numbering stays that of the list above.
//   - 17 and 18 both read "...ss" followed by Z; either gives the same instant.
//   - A ZONE field also takes a bare signed hour ("+01") and then gives offset 0, but never
//     four digits: "+0100" is only read by the numeric-zone forms 3, 5, 10, 14, 16, 18,
//     whichever place they had in the list.
#include "parameter/date_forms.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "value/ascii.h"
#include "value/calendar.h"
#include "value/local_time.h"

namespace parameter {
namespace {

// Fields of a form. Everything else in a form is literal text; a space matches a run of spaces.
enum class Field {
  Literal,
  Space,
  Year4,      // YYYY
  Year2,      // YY: 69-99 are 1969-1999, 00-68 are 2000-2068
  Month2,     // MM
  MonthName,  // Jan..Dec, any case
  Day2,       // DD
  DayPadded,  // _D: one or two digits
  WeekdayShort,
  WeekdayLong,
  Hour24,     // hh: one or two digits
  Hour12,     // h: one or two digits, 0..12
  AmPm,
  Minute,
  Second,     // also takes a following fraction of any length unless the form fixes one
  Fraction3,
  Fraction6,
  Fraction9,
  OffsetNum,       // ±hhmm
  OffsetColon,     // ±hh:mm
  ZOrOffsetColon,  // Z or ±hh:mm
  ZOrOffsetNum,    // Z or ±hhmm
  ZoneName,
};

struct Token {
  Field field;
  char literal = 0;
};

using Form = std::vector<Token>;

// Compiles a form written with {FIELD} placeholders.
Form compile(std::string_view pattern) {
  static const std::pair<std::string_view, Field> names[] = {
      {"YYYY", Field::Year4},       {"YY", Field::Year2},          {"MM", Field::Month2},
      {"Mon", Field::MonthName},    {"DD", Field::Day2},           {"_D", Field::DayPadded},
      {"Wkd", Field::WeekdayShort}, {"Weekday", Field::WeekdayLong}, {"hh", Field::Hour24},
      {"h", Field::Hour12},         {"PM", Field::AmPm},           {"mm", Field::Minute},
      {"ss", Field::Second},        {".000", Field::Fraction3},    {".000000", Field::Fraction6},
      {".000000000", Field::Fraction9}, {"+hhmm", Field::OffsetNum}, {"+hh:mm", Field::OffsetColon},
      {"Z+hh:mm", Field::ZOrOffsetColon}, {"Z+hhmm", Field::ZOrOffsetNum}, {"ZONE", Field::ZoneName},
  };
  Form form;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '{') {
      size_t end = pattern.find('}', i);
      std::string_view name = pattern.substr(i + 1, end - i - 1);
      for (auto& [n, f] : names)
        if (n == name) form.push_back({f});
      i = end + 1;
    } else if (pattern[i] == ' ') {
      form.push_back({Field::Space});
      while (i < pattern.size() && pattern[i] == ' ') ++i;
    } else {
      form.push_back({Field::Literal, pattern[i++]});
    }
  }
  return form;
}

const std::array<Form, 24>& forms() {
  static const std::array<Form, 24> all = {
      compile("{YYYY}-{MM}-{DD}T{hh}:{mm}:{ss}{Z+hh:mm}"),
      compile("{YYYY}-{MM}-{DD}T{hh}:{mm}:{ss}"),
      compile("{Wkd}, {DD} {Mon} {YYYY} {hh}:{mm}:{ss} {+hhmm}"),
      compile("{Wkd}, {DD} {Mon} {YYYY} {hh}:{mm}:{ss} {ZONE}"),
      compile("{DD} {Mon} {YY} {hh}:{mm} {+hhmm}"),
      compile("{DD} {Mon} {YY} {hh}:{mm} {ZONE}"),
      compile("{Weekday}, {DD}-{Mon}-{YY} {hh}:{mm}:{ss} {ZONE}"),
      compile("{Wkd} {Mon} {_D} {hh}:{mm}:{ss} {YYYY}"),
      compile("{Wkd} {Mon} {_D} {hh}:{mm}:{ss} {ZONE} {YYYY}"),
      compile("{Wkd} {Mon} {DD} {hh}:{mm}:{ss} {+hhmm} {YYYY}"),
      compile("{YYYY}-{MM}-{DD} {hh}:{mm}:{ss} {+hhmm} {ZONE}"),
      compile("{YYYY}-{MM}-{DD}"),
      compile("{DD} {Mon} {YYYY}"),
      compile("{YYYY}-{MM}-{DD}T{hh}:{mm}:{ss}{+hhmm}"),
      compile("{YYYY}-{MM}-{DD} {hh}:{mm}:{ss} {+hh:mm}"),
      compile("{YYYY}-{MM}-{DD} {hh}:{mm}:{ss} {+hhmm}"),
      compile("{YYYY}-{MM}-{DD} {hh}:{mm}:{ss}{Z+hh:mm}"),
      compile("{YYYY}-{MM}-{DD} {hh}:{mm}:{ss}{Z+hhmm}"),
      compile("{YYYY}-{MM}-{DD} {hh}:{mm}:{ss}"),
      compile("{h}:{mm}{PM}"),
      compile("{Mon} {_D} {hh}:{mm}:{ss}"),
      compile("{Mon} {_D} {hh}:{mm}:{ss}{.000}"),
      compile("{Mon} {_D} {hh}:{mm}:{ss}{.000000}"),
      compile("{Mon} {_D} {hh}:{mm}:{ss}{.000000000}"),
  };
  return all;
}

constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

bool isDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Reads two digits, or one or two when `fixed` is false.
bool number(std::string_view& s, bool fixed, int& out) {
  if (!isDigit(s, 0)) return false;
  if (!isDigit(s, 1)) {
    if (fixed) return false;
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// "." or "," then digits; `count` fixes their number (0: any). Digits past nine are dropped.
bool fraction(std::string_view& s, size_t count, int& nanos) {
  if (s.empty() || (s[0] != '.' && s[0] != ',')) return false;
  size_t n = 1;
  while (isDigit(s, n)) ++n;
  if (n == 1 || (count != 0 && n - 1 != count)) return false;
  nanos = 0;
  for (size_t i = 1; i < 10; ++i) nanos = nanos * 10 + (i < n ? s[i] - '0' : 0);
  s.remove_prefix(count != 0 ? count + 1 : n);
  return true;
}

// ±hhmm or ±hh:mm, in seconds east of UTC.
bool offset(std::string_view& s, bool colon, int& seconds) {
  size_t need = colon ? 6 : 5;
  if (s.size() < need || (s[0] != '+' && s[0] != '-')) return false;
  if (colon && s[3] != ':') return false;
  std::string_view hh = s.substr(1, 2), mm = s.substr(colon ? 4 : 3, 2);
  int h, m;
  if (!number(hh, true, h) || !number(mm, true, m)) return false;
  if (h > 24 || m > 60) return false;
  seconds = (h * 60 + m) * 60 * (s[0] == '-' ? -1 : 1);
  s.remove_prefix(need);
  return true;
}

// A sign and an hour of at most 23, as in "+03" or the "-5" of "GMT-5"; 0 when absent.
size_t signedHours(std::string_view s) {
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return 0;
  size_t n = 1;
  int hours = 0;
  while (isDigit(s, n) && hours <= 23) hours = hours * 10 + (s[n++] - '0');
  if (n == 1 || hours > 23 || isDigit(s, n)) return 0;
  return n;
}

// Length of a zone abbreviation at the start of s: three capitals, four or five ending in T,
// GMT with an optional hour offset, or a bare signed hour offset. 0 when none.
size_t zoneLength(std::string_view s) {
  if (s.size() < 3) return 0;
  if (s.substr(0, 3) == "GMT") return 3 + signedHours(s.substr(3));
  if (s[0] == '+' || s[0] == '-') return signedHours(s);
  size_t upper = 0;
  while (upper < 6 && upper < s.size() && s[upper] >= 'A' && s[upper] <= 'Z') ++upper;
  if (upper == 3) return 3;
  if ((upper == 4 || upper == 5) && s[upper - 1] == 'T') return upper;
  return 0;
}

// The offset the local zone has under this abbreviation at that date, if it uses it then.
// Probing a day either side catches both offsets around a daylight-saving change.
std::optional<int> localOffsetNamed(std::string_view name, std::int64_t wallSeconds) {
  for (std::int64_t probe : {wallSeconds, wallSeconds - 86400, wallSeconds + 86400}) {
    const auto near = value::localZoneAt(probe);
    if (!near) continue;
    const std::int32_t candidate = near->offsetSeconds;
    const auto at = value::localZoneAt(wallSeconds - candidate);
    if (at && at->offsetSeconds == candidate && name == at->abbreviation) return candidate;
  }
  return std::nullopt;
}

// What a form has read so far; the defaults stand for fields the form does not have.
struct Fields {
  std::int64_t year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, nanos = 0;
  bool am = false, pm = false, utc = false;
  std::optional<int> numericOffset;
  std::string zoneName;
};

// Each reader below takes its field group's text from the front of `s`; false when the text
// does not fit.

bool readSeparator(std::string_view& s, const Token& token) {
  if (s.empty()) return false;
  if (token.field == Field::Literal) {
    if (s[0] != token.literal) return false;
    s.remove_prefix(1);
    return true;
  }
  if (s[0] != ' ') return false;
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return true;
}

bool readYear(std::string_view& s, Field field, Fields& f) {
  if (field == Field::Year2) {
    int yy;
    if (!number(s, true, yy)) return false;
    f.year = yy >= 69 ? 1900 + yy : 2000 + yy;
    return true;
  }
  if (s.size() < 4) return false;
  f.year = 0;
  for (int i = 0; i < 4; ++i) {
    if (!isDigit(s, i)) return false;
    f.year = f.year * 10 + (s[i] - '0');
  }
  s.remove_prefix(4);
  return true;
}

bool readMonth(std::string_view& s, Field field, Fields& f) {
  if (field == Field::Month2) return number(s, true, f.month) && f.month >= 1 && f.month <= 12;
  for (int i = 0; i < 12; ++i) {
    if (value::asciiStartsWithFold(s, months[i])) {
      f.month = i + 1;
      s.remove_prefix(3);
      return true;
    }
  }
  return false;
}

bool readDay(std::string_view& s, Field field, Fields& f) {
  return number(s, field == Field::Day2, f.day) && f.day >= 1 && f.day <= 31;
}

// Read and checked as a name only; it is not compared with the date.
bool readWeekday(std::string_view& s, Field field) {
  for (auto name : weekdays) {
    auto word = field == Field::WeekdayShort ? name.substr(0, 3) : name;
    if (value::asciiStartsWithFold(s, word)) {
      s.remove_prefix(word.size());
      return true;
    }
  }
  return false;
}

// The hour on a 24- or 12-hour clock, and the AM or PM that goes with the latter.
bool readHour(std::string_view& s, Field field, Fields& f) {
  if (field == Field::Hour24) return number(s, false, f.hour) && f.hour <= 23;
  if (field == Field::Hour12) return number(s, false, f.hour) && f.hour <= 12;
  if (s.size() < 2) return false;
  if (s.substr(0, 2) == "AM") {
    f.am = true;
  } else if (s.substr(0, 2) == "PM") {
    f.pm = true;
  } else {
    return false;
  }
  s.remove_prefix(2);
  return true;
}

// Minutes, seconds and fractions of a second. Seconds take a fraction of any length after them
// unless the form goes on with a fraction of fixed length.
bool readMinuteOrSecond(std::string_view& s, Field field, bool fixedFractionNext, Fields& f) {
  switch (field) {
    case Field::Minute: return number(s, true, f.minute) && f.minute <= 59;
    case Field::Second:
      if (!number(s, true, f.second) || f.second > 59) return false;
      if (!fixedFractionNext && s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s, 1))
        fraction(s, 0, f.nanos);
      return true;
    case Field::Fraction3: return fraction(s, 3, f.nanos);
    case Field::Fraction6: return fraction(s, 6, f.nanos);
    default: return fraction(s, 9, f.nanos);
  }
}

// Z, a numeric offset, or a zone name (UTC, or an abbreviation resolved later).
bool readZone(std::string_view& s, Field field, Fields& f) {
  if (field == Field::ZoneName) {
    if (s.substr(0, 3) == "UTC") {
      s.remove_prefix(3);
      f.utc = true;
      return true;
    }
    const size_t n = zoneLength(s);
    if (n == 0) return false;
    f.zoneName = std::string(s.substr(0, n));
    s.remove_prefix(n);
    return true;
  }
  if ((field == Field::ZOrOffsetColon || field == Field::ZOrOffsetNum) && !s.empty() && s[0] == 'Z') {
    s.remove_prefix(1);
    f.utc = true;
    return true;
  }
  int seconds;
  if (!offset(s, field == Field::OffsetColon || field == Field::ZOrOffsetColon, seconds)) return false;
  f.numericOffset = seconds;
  return true;
}

bool isFixedFraction(Field field) {
  return field == Field::Fraction3 || field == Field::Fraction6 || field == Field::Fraction9;
}

bool readToken(std::string_view& s, const Form& form, size_t t, Fields& f) {
  const Field field = form[t].field;
  switch (field) {
    case Field::Literal:
    case Field::Space: return readSeparator(s, form[t]);
    case Field::Year4:
    case Field::Year2: return readYear(s, field, f);
    case Field::Month2:
    case Field::MonthName: return readMonth(s, field, f);
    case Field::Day2:
    case Field::DayPadded: return readDay(s, field, f);
    case Field::WeekdayShort:
    case Field::WeekdayLong: return readWeekday(s, field);
    case Field::Hour24:
    case Field::Hour12:
    case Field::AmPm: return readHour(s, field, f);
    case Field::Minute:
    case Field::Second:
    case Field::Fraction3:
    case Field::Fraction6:
    case Field::Fraction9:
      return readMinuteOrSecond(s, field, t + 1 < form.size() && isFixedFraction(form[t + 1].field), f);
    case Field::OffsetNum:
    case Field::OffsetColon:
    case Field::ZOrOffsetColon:
    case Field::ZOrOffsetNum:
    case Field::ZoneName: return readZone(s, field, f);
  }
  return false;
}

// The instant the fields name, placed in a zone: UTC, a numeric offset (shown under the local
// zone's name when that zone has this offset then, and the given name if any), or a zone name
// resolved through the local zone, else GMT with its hours, else UTC.
value::DateTime placeInZone(const Fields& f, std::int64_t wall) {
  value::DateTime d;
  d.nanoseconds = f.nanos;
  d.seconds = wall;
  if (f.utc) return d;
  if (f.numericOffset) {
    d.seconds = wall - *f.numericOffset;
    d.offsetSeconds = *f.numericOffset;
    const auto local = value::localZoneAt(d.seconds);
    if (local && local->offsetSeconds == *f.numericOffset &&
        (f.zoneName.empty() || f.zoneName == local->abbreviation))
      d.zone = local->abbreviation;
    else
      d.zone = f.zoneName;
    return d;
  }
  if (!f.zoneName.empty()) {
    int zoneOffset = 0;
    if (auto local = localOffsetNamed(f.zoneName, wall)) {
      zoneOffset = *local;
    } else if (f.zoneName.size() > 3 && f.zoneName.starts_with("GMT")) {
      zoneOffset = std::stoi(f.zoneName.substr(3)) * 3600;
    }
    d.seconds = wall - zoneOffset;
    d.offsetSeconds = zoneOffset;
    d.zone = f.zoneName;
  }
  return d;
}

std::optional<value::DateTime> match(const Form& form, std::string_view s) {
  Fields f;
  for (size_t t = 0; t < form.size(); ++t)
    if (!readToken(s, form, t, f)) return std::nullopt;
  if (!s.empty()) return std::nullopt;

  if (f.pm && f.hour < 12) f.hour += 12;
  else if (f.am && f.hour == 12) f.hour = 0;
  const value::CivilTime civil{f.year,          unsigned(f.month),  unsigned(f.day),
                              unsigned(f.hour), unsigned(f.minute), unsigned(f.second)};
  if (value::invalidField(civil) != value::CivilField::None) return std::nullopt;
  return placeInZone(f, value::secondsFromCivil(civil));
}

}  // namespace

std::optional<value::DateTime> parseDateForm(int form, std::string_view text) {
  if (form < 1 || form > 24) return std::nullopt;
  return match(forms()[form - 1], text);
}

std::optional<value::DateTime> parseDate(std::string_view text) {
  for (const Form& form : forms())
    if (auto d = match(form, text)) return d;
  return std::nullopt;
}

}  // namespace parameter
