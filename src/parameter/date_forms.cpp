#include "parameter/date_forms.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "value/calendar.h"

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

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

bool isDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool startsWithFold(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(s[i]) != lower(word[i])) return false;
  return true;
}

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

bool localAt(std::int64_t seconds, std::tm& tm) {
  std::time_t t = static_cast<std::time_t>(seconds);
  return localtime_r(&t, &tm) != nullptr;
}

// The offset the local zone has under this abbreviation at that date, if it uses it then.
// Probing a day either side catches both offsets around a daylight-saving change.
std::optional<int> localOffsetNamed(std::string_view name, std::int64_t wallSeconds) {
  for (std::int64_t probe : {wallSeconds, wallSeconds - 86400, wallSeconds + 86400}) {
    std::tm tm{};
    if (!localAt(probe, tm)) continue;
    long candidate = tm.tm_gmtoff;
    std::tm at{};
    if (localAt(wallSeconds - candidate, at) && at.tm_gmtoff == candidate && at.tm_zone != nullptr &&
        name == at.tm_zone)
      return static_cast<int>(candidate);
  }
  return std::nullopt;
}

std::optional<value::DateTime> match(const Form& form, std::string_view s) {
  std::int64_t year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, nanos = 0;
  bool am = false, pm = false, utc = false;
  std::optional<int> numericOffset;
  std::string zoneName;

  for (size_t t = 0; t < form.size(); ++t) {
    const Token& token = form[t];
    switch (token.field) {
      case Field::Literal:
        if (s.empty() || s[0] != token.literal) return std::nullopt;
        s.remove_prefix(1);
        break;
      case Field::Space:
        if (s.empty() || s[0] != ' ') return std::nullopt;
        while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
        break;
      case Field::Year4: {
        if (s.size() < 4) return std::nullopt;
        year = 0;
        for (int i = 0; i < 4; ++i) {
          if (!isDigit(s, i)) return std::nullopt;
          year = year * 10 + (s[i] - '0');
        }
        s.remove_prefix(4);
        break;
      }
      case Field::Year2: {
        int yy;
        if (!number(s, true, yy)) return std::nullopt;
        year = yy >= 69 ? 1900 + yy : 2000 + yy;
        break;
      }
      case Field::Month2:
        if (!number(s, true, month) || month < 1 || month > 12) return std::nullopt;
        break;
      case Field::MonthName: {
        int found = 0;
        for (int i = 0; i < 12 && !found; ++i)
          if (startsWithFold(s, kMonths[i])) found = i + 1;
        if (!found) return std::nullopt;
        month = found;
        s.remove_prefix(3);
        break;
      }
      case Field::Day2:
      case Field::DayPadded:
        if (!number(s, token.field == Field::Day2, day) || day < 1 || day > 31) return std::nullopt;
        break;
      case Field::WeekdayShort:
      case Field::WeekdayLong: {
        // Read and checked as a name only; it is not compared with the date.
        bool found = false;
        for (auto name : kWeekdays) {
          auto word = token.field == Field::WeekdayShort ? name.substr(0, 3) : name;
          if (startsWithFold(s, word)) {
            s.remove_prefix(word.size());
            found = true;
            break;
          }
        }
        if (!found) return std::nullopt;
        break;
      }
      case Field::Hour24:
        if (!number(s, false, hour) || hour > 23) return std::nullopt;
        break;
      case Field::Hour12:
        if (!number(s, false, hour) || hour > 12) return std::nullopt;
        break;
      case Field::AmPm:
        if (s.size() < 2) return std::nullopt;
        if (s.substr(0, 2) == "AM") am = true;
        else if (s.substr(0, 2) == "PM") pm = true;
        else return std::nullopt;
        s.remove_prefix(2);
        break;
      case Field::Minute:
        if (!number(s, true, minute) || minute > 59) return std::nullopt;
        break;
      case Field::Second: {
        if (!number(s, true, second) || second > 59) return std::nullopt;
        bool fixedNext = t + 1 < form.size() && (form[t + 1].field == Field::Fraction3 ||
                                                 form[t + 1].field == Field::Fraction6 ||
                                                 form[t + 1].field == Field::Fraction9);
        if (!fixedNext && s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s, 1))
          fraction(s, 0, nanos);
        break;
      }
      case Field::Fraction3:
      case Field::Fraction6:
      case Field::Fraction9: {
        size_t count = token.field == Field::Fraction3 ? 3 : token.field == Field::Fraction6 ? 6 : 9;
        if (!fraction(s, count, nanos)) return std::nullopt;
        break;
      }
      case Field::ZOrOffsetColon:
      case Field::ZOrOffsetNum:
        if (!s.empty() && s[0] == 'Z') {
          s.remove_prefix(1);
          utc = true;
          break;
        }
        [[fallthrough]];
      case Field::OffsetNum:
      case Field::OffsetColon: {
        bool colon = token.field == Field::OffsetColon || token.field == Field::ZOrOffsetColon;
        int seconds;
        if (!offset(s, colon, seconds)) return std::nullopt;
        numericOffset = seconds;
        break;
      }
      case Field::ZoneName: {
        if (s.substr(0, 3) == "UTC") {
          s.remove_prefix(3);
          utc = true;
          break;
        }
        size_t n = zoneLength(s);
        if (n == 0) return std::nullopt;
        zoneName = std::string(s.substr(0, n));
        s.remove_prefix(n);
        break;
      }
    }
  }
  if (!s.empty()) return std::nullopt;

  if (pm && hour < 12) hour += 12;
  else if (am && hour == 12) hour = 0;
  if (unsigned(day) > value::daysInMonth(year, unsigned(month))) return std::nullopt;

  std::int64_t wall = value::daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
  value::DateTime d;
  d.nanoseconds = nanos;
  d.seconds = wall;
  if (utc) return d;
  if (numericOffset) {
    d.seconds = wall - *numericOffset;
    d.offsetSeconds = *numericOffset;
    // Shown in the local zone when it has this offset (and name, if one was given) then.
    std::tm tm{};
    if (localAt(d.seconds, tm) && tm.tm_gmtoff == *numericOffset && tm.tm_zone != nullptr &&
        (zoneName.empty() || zoneName == tm.tm_zone))
      d.zone = tm.tm_zone;
    else
      d.zone = zoneName;
    return d;
  }
  if (!zoneName.empty()) {
    int zoneOffset = 0;
    if (auto local = localOffsetNamed(zoneName, wall)) {
      zoneOffset = *local;
    } else if (zoneName.size() > 3 && zoneName.starts_with("GMT")) {
      zoneOffset = std::stoi(zoneName.substr(3)) * 3600;
    }
    d.seconds = wall - zoneOffset;
    d.offsetSeconds = zoneOffset;
    d.zone = zoneName;
    return d;
  }
  return d;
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
