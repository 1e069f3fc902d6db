#include "parameter/date_forms.h"

#include <gtest/gtest.h>

#include "value/local_zone_for_test.h"

namespace parameter {
namespace {

using value::LocalZone;

constexpr std::int64_t atUtc = 1709993100;       // 2024-03-09 14:05:00 UTC
constexpr std::int64_t atPlusOne = 1709989500;   // 2024-03-09 14:05:00 +0100
constexpr std::int64_t dayStart = 1709942400;    // 2024-03-09 00:00:00 UTC
constexpr std::int64_t yearZero = -62167219200;  // 0000-01-01 00:00:00 UTC

struct Case {
  const char* text;
  int form;  // the first form that reads it
  std::int64_t seconds;
  std::int32_t nanos;
  std::int32_t offset;
  const char* zone;
};

int firstForm(std::string_view text) {
  for (int form = 1; form <= 24; ++form)
    if (parseDateForm(form, text)) return form;
  return 0;
}

void check(const Case& c) {
  EXPECT_EQ(firstForm(c.text), c.form) << c.text;
  auto got = parseDate(c.text);
  ASSERT_TRUE(got.has_value()) << c.text;
  EXPECT_EQ(got->seconds, c.seconds) << c.text;
  EXPECT_EQ(got->nanoseconds, c.nanos) << c.text;
  EXPECT_EQ(got->offsetSeconds, c.offset) << c.text;
  EXPECT_EQ(got->zone, c.zone) << c.text;
}

TEST(DateForms, EveryFormInUtc) {
  LocalZone zone("UTC");
  const Case cases[] = {
      {"2024-03-09T14:05:00Z", 1, atUtc, 0, 0, "UTC"},
      {"2024-03-09T14:05:00.250+01:00", 1, atPlusOne, 250000000, 3600, ""},
      {"2024-03-09T14:05:00-02:30", 1, atUtc + 9000, 0, -9000, ""},
      {"2024-03-09T14:05:00", 2, atUtc, 0, 0, "UTC"},
      {"Sat, 09 Mar 2024 14:05:00 +0100", 3, atPlusOne, 0, 3600, ""},
      {"Sat, 09 Mar 2024 14:05:00 CET", 4, atUtc, 0, 0, "CET"},
      {"09 Mar 24 14:05 +0100", 5, atPlusOne, 0, 3600, ""},
      {"09 Mar 24 14:05 UTC", 6, atUtc, 0, 0, "UTC"},
      {"Saturday, 09-Mar-24 14:05:00 UTC", 7, atUtc, 0, 0, "UTC"},
      {"Sat Mar  9 14:05:00 2024", 8, atUtc, 0, 0, "UTC"},
      {"Sat Mar  9 14:05:00 UTC 2024", 9, atUtc, 0, 0, "UTC"},
      {"Sat Mar 09 14:05:00 +0100 2024", 10, atPlusOne, 0, 3600, ""},
      {"2024-03-09 14:05:00.5 +0100 CET", 11, atPlusOne, 500000000, 3600, "CET"},
      {"2024-03-09 14:05:00 +0100 CET", 11, atPlusOne, 0, 3600, "CET"},
      {"2024-03-09", 12, dayStart, 0, 0, "UTC"},
      {"09 Mar 2024", 13, dayStart, 0, 0, "UTC"},
      {"2024-03-09T14:05:00+0100", 14, atPlusOne, 0, 3600, ""},
      {"2024-03-09 14:05:00 +01:00", 15, atPlusOne, 0, 3600, ""},
      {"2024-03-09 14:05:00 +0100", 16, atPlusOne, 0, 3600, ""},
      {"2024-03-09 14:05:00+01:00", 17, atPlusOne, 0, 3600, ""},
      {"2024-03-09 14:05:00Z", 17, atUtc, 0, 0, "UTC"},
      {"2024-03-09 14:05:00+0100", 18, atPlusOne, 0, 3600, ""},
      {"2024-03-09 14:05:00", 19, atUtc, 0, 0, "UTC"},
      {"2:05PM", 20, yearZero + 14 * 3600 + 300, 0, 0, "UTC"},
      {"Mar  9 14:05:00", 21, yearZero + 68 * 86400 + 50700, 0, 0, "UTC"},
      // Form 21 takes any fraction, so the fixed-fraction forms are never reached.
      {"Mar  9 14:05:00.123", 21, yearZero + 68 * 86400 + 50700, 123000000, 0, "UTC"},
      {"Mar  9 14:05:00.123456", 21, yearZero + 68 * 86400 + 50700, 123456000, 0, "UTC"},
      {"Mar  9 14:05:00.123456789", 21, yearZero + 68 * 86400 + 50700, 123456789, 0, "UTC"},
  };
  for (const auto& c : cases) check(c);
}

TEST(DateForms, FixedFractionFormsReadTheirOwnDigits) {
  struct {
    int form;
    const char* text;
    std::int32_t nanos;
  } cases[] = {{22, "Mar  9 14:05:00.123", 123000000},
               {23, "Mar  9 14:05:00.123456", 123456000},
               {24, "Mar  9 14:05:00,123456789", 123456789}};
  for (const auto& c : cases) {
    auto got = parseDateForm(c.form, c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->nanoseconds, c.nanos);
    EXPECT_FALSE(parseDateForm(c.form, "Mar  9 14:05:00.12")) << c.form;
    EXPECT_FALSE(parseDateForm(c.form, "Mar  9 14:05:00")) << c.form;
  }
}

TEST(DateForms, CommonRules) {
  LocalZone zone("UTC");
  const Case cases[] = {
      // Runs of spaces, a one-digit padded day, letter case of names.
      {"Sat,   09 Mar 2024   14:05:00 +0100", 3, atPlusOne, 0, 3600, ""},
      {"Sat Mar 9 14:05:00 2024", 8, atUtc, 0, 0, "UTC"},
      {"SAT mAR  9 14:05:00 2024", 8, atUtc, 0, 0, "UTC"},
      {"saturday, 09-MAR-24 14:05:00 UTC", 7, atUtc, 0, 0, "UTC"},
      // The weekday is not compared with the date.
      {"Mon, 09 Mar 2024 14:05:00 +0100", 3, atPlusOne, 0, 3600, ""},
      // One-digit hours, comma fractions, digits past nine dropped.
      {"2024-03-09T4:05:00", 2, atUtc - 10 * 3600, 0, 0, "UTC"},
      {"2024-03-09 14:05:00,5", 19, atUtc, 500000000, 0, "UTC"},
      {"2024-03-09T14:05:00.1234567891234Z", 1, atUtc, 123456789, 0, "UTC"},
      // Two-digit years.
      {"09 Mar 69 14:05 UTC", 6, atUtc - 55 * 365 * 86400 - 14 * 86400, 0, 0, "UTC"},
      {"09 Mar 68 14:05 UTC", 6, atUtc + 44 * 365 * 86400 + 11 * 86400, 0, 0, "UTC"},
      // Leap day, AM and PM edges.
      {"2024-02-29", 12, dayStart - 9 * 86400, 0, 0, "UTC"},
      {"12:00AM", 20, yearZero, 0, 0, "UTC"},
      {"12:30PM", 20, yearZero + 12 * 3600 + 1800, 0, 0, "UTC"},
      {"0:05PM", 20, yearZero + 12 * 3600 + 300, 0, 0, "UTC"},
      {"11:59AM", 20, yearZero + 11 * 3600 + 59 * 60, 0, 0, "UTC"},
      // Year 0 is a leap year.
      {"Feb 29 00:00:00", 21, yearZero + 59 * 86400, 0, 0, "UTC"},
      // Zone abbreviations: GMT with hours, a bare offset, other names.
      {"Sat, 09 Mar 2024 14:05:00 GMT+3", 4, atUtc - 3 * 3600, 0, 3 * 3600, "GMT+3"},
      {"Sat, 09 Mar 2024 14:05:00 GMT-11", 4, atUtc + 11 * 3600, 0, -11 * 3600, "GMT-11"},
      {"Sat, 09 Mar 2024 14:05:00 GMT", 4, atUtc, 0, 0, "GMT"},
      {"Sat, 09 Mar 2024 14:05:00 +03", 4, atUtc, 0, 0, "+03"},
      {"Sat, 09 Mar 2024 14:05:00 ABCT", 4, atUtc, 0, 0, "ABCT"},
      {"Sat, 09 Mar 2024 14:05:00 AEDT", 4, atUtc, 0, 0, "AEDT"},
      {"Sat, 09 Mar 2024 14:05:00 ACDST", 4, atUtc, 0, 0, "ACDST"},
      // An offset the local zone has at that instant takes its name.
      {"2024-03-09 14:05:00 +0000", 16, atUtc, 0, 0, "UTC"},
  };
  for (const auto& c : cases) check(c);
}

TEST(DateForms, Rejected) {
  LocalZone zone("UTC");
  const char* cases[] = {
      "",
      "2024-02-30",
      "2023-02-29",
      "2024-04-31",
      "2024-13-01",
      "2024-00-10",
      "2024-03-00",
      "09 Mar 2024 14:05",
      "2024-03-09t14:05:00Z",
      "2024-03-09T24:00:00",
      "2024-03-09T14:60:00",
      "2024-03-09T14:05:60",
      "2024-03-09T14:5:00",
      "2024-03-09T123:05:00",
      "2024-3-09",
      "24-03-09",
      "2024-03-09 ",
      " 2024-03-09",
      "2024-03-09T14:05:00.",
      "2024-03-09T14:05:00+1:00",
      "2024-03-09T14:05:00*01:00",
      "2:05pm",
      "13:00PM",
      "2:05",
      "Sat, 09 Mar 2024 14:05:00 ABCDE",
      "Sat, 09 Mar 2024 14:05:00 ABCDEFT",
      "Sat, 09 Mar 2024 14:05:00 Cet",
      "Sat, 09 Mar 2024 14:05:00 GMT+24",
      "Sat, 09 Xyz 2024 14:05:00 +0100",
      "Sat, 9 Mar 2024 14:05:00 +0100",
      "Xyz, 09 Mar 2024 14:05:00 +0100",
      "Mar 32 14:05:00",
      "Feb 30 14:05:00",
      "tomorrow",
  };
  for (const char* text : cases) EXPECT_FALSE(parseDate(text).has_value()) << text;
}

TEST(DateForms, LocalZoneAbbreviationsAtThatDate) {
  LocalZone zone("Europe/Berlin");
  const Case cases[] = {
      {"Sat, 09 Mar 2024 14:05:00 CET", 4, atPlusOne, 0, 3600, "CET"},
      {"Tue, 09 Jul 2024 14:05:00 CEST", 4, 1720526700, 0, 7200, "CEST"},
      // Berlin does not use CET in July, nor CEST in March: offset zero.
      {"Tue, 09 Jul 2024 14:05:00 CET", 4, 1720533900, 0, 0, "CET"},
      {"Sat, 09 Mar 2024 14:05:00 CEST", 4, atUtc, 0, 0, "CEST"},
      // A numeric offset that the local zone has then is shown with its name.
      {"2024-03-09 14:05:00 +0100", 16, atPlusOne, 0, 3600, "CET"},
      {"2024-03-09 14:05:00 +0200", 16, atUtc - 7200, 0, 7200, ""},
      // On the day of the change, both names are known with their own offsets.
      {"Sun, 31 Mar 2024 01:30:00 CET", 4, 1711845000, 0, 3600, "CET"},
      {"Sun, 31 Mar 2024 03:30:00 CEST", 4, 1711848600, 0, 7200, "CEST"},
      // Past the years a 32-bit time_t holds, both ways: the zone's rules of that date still
      // decide (in 1800 Berlin kept its local mean time, 0:53:28 ahead, and no CET).
      {"Thu, 01 Jul 2100 12:00:00 CEST", 4, 4118119200, 0, 7200, "CEST"},
      {"Fri, 15 Jan 2100 12:00:00 CET", 4, 4103694000, 0, 3600, "CET"},
      {"2100-07-01 12:00:00 +0200", 16, 4118119200, 0, 7200, "CEST"},
      {"Wed, 01 Jan 1800 12:00:00 LMT", 4, -5364622408, 0, 3208, "LMT"},
      {"Wed, 01 Jan 1800 12:00:00 CET", 4, -5364619200, 0, 0, "CET"},
  };
  for (const auto& c : cases) check(c);
}

}  // namespace
}  // namespace parameter
