/*
 * Tests the RFC 3339 writers and readers against fixed texts, and the calendar helpers they rest
 * on: field checks, the round trip between seconds and civil time, the year range, and the reach
 * of seconds counted from 2001. Each table row carries its input with the text or result expected.
 */
#include "value/rfc3339.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace value {
namespace {

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// The "<" prefix shows that a refusal appends nothing: a refused case must read exactly
// "<refused", with no partial date in between.
std::string rfc3339(std::int64_t seconds, std::int32_t nanos, std::int32_t offset) {
  std::string out = "<";
  if (!appendRfc3339(out, seconds, nanos, offset)) out += "refused";
  return out;
}

TEST(Rfc3339, Writes) {
  struct Case {
    std::int64_t seconds;
    std::int32_t nanos, offset;
    const char* text;
  } cases[] = {
      {1710000000, 0, 0, "<2024-03-09T16:00:00Z"},
      {1710000000, 250'000'000, 3600, "<2024-03-09T17:00:00.25+01:00"},
      {1710000000, 1, -(5 * 3600 + 1800), "<2024-03-09T10:30:00.000000001-05:30"},
      {-1, 0, 0, "<1969-12-31T23:59:59Z"},
      {-62167219200, 0, 0, "<0000-01-01T00:00:00Z"},      // first second of year 0
      {253402300799, 0, 0, "<9999-12-31T23:59:59Z"},      // last second of year 9999
      {-62167219201, 0, 0, "<refused"},                   // year -1
      {253402300800, 0, 0, "<refused"},                   // year 10000
      {253402297200, 0, 3600, "<refused"},                // 9999 in UTC, 10000 at +01:00
      {int64Min, 0, -1, "<refused"},                      // the sum would overflow
      {int64Max, 0, 1, "<refused"},
      {4000, 0, 1000 - 36000, "<1969-12-31T15:23:20-09:43"},  // seconds of the offset dropped
      {4000, 0, -52, "<1970-01-01T01:05:48+00:00"},            // and the sign of less than a minute
  };
  // In the last two rows, 4000 - 35000 gives -31000, which is 15:23:20 on the day before the
  // epoch, and 35000 seconds is 583 whole minutes, so "-09:43"; with -52 the whole minutes are 0
  // and the sign is '+'.
  for (const auto& c : cases) EXPECT_EQ(rfc3339(c.seconds, c.nanos, c.offset), c.text) << c.seconds;
  // 253402300799 is the last second of 9999 in UTC, so one second of offset moves the wall clock
  // into 10000.
  EXPECT_TRUE(rfc3339Writable(253402300799, 0));
  EXPECT_FALSE(rfc3339Writable(253402300799, 1));
}

TEST(Rfc3339, Parts) {
  std::string out;
  appendYear(out, 7);
  appendYear(out, -1);
  appendYear(out, 10000);
  // Three years written back to back: "0007", "-001", "10000".
  EXPECT_EQ(out, "0007-00110000");
  out.clear();
  // 99 h 99 min is 6039 minutes, which writes as 100 hours and 39 minutes, "-10039" without a
  // colon.
  appendOffset(out, -(99 * 3600 + 99 * 60), false);  // as a text date may write it
  appendOffset(out, 0, true);
  // -59 seconds is 0 whole minutes, so the sign is '+'.
  appendOffset(out, -59, false);
  EXPECT_EQ(out, "-10039+00:00+0000");
  out.clear();
  appendFraction(out, 0);
  appendFraction(out, 500'000'000);
  appendFraction(out, 123'456'789);
  EXPECT_EQ(out, ".5.123456789");
}

TEST(Rfc3339, ReadsCivil) {
  struct Case {
    std::string_view text;
    char separator;
    bool fraction, ok;
    std::int32_t nanos;
    std::string_view rest;
  } cases[] = {
      {"2024-03-09T14:05:07Z", 'T', true, true, 0, "Z"},
      {"2024-03-09T14:05:07.25+01:00", 'T', true, true, 250'000'000, "+01:00"},
      {"2024-03-09T14:05:07.1234567891Z", 'T', true, true, 123'456'789, "Z"},
      {"2024-03-09T14:05:07.Z", 'T', true, true, 0, ".Z"},  // a "." needs a digit
      {"2024-03-09T14:05:07.5", 'T', false, true, 0, ".5"},
      {"2024-03-09 14:05:07 +0100", ' ', false, true, 0, " +0100"},
      {"2024-03-09 14:05:07", 'T', true, false, 0, ""},
      {"2024-3-09T14:05:07Z", 'T', true, false, 0, ""},
      {"+024-03-09T14:05:07Z", 'T', true, false, 0, ""},
      {"2024-03-09T14:05:0", 'T', true, false, 0, ""},
  };
  for (const auto& c : cases) {
    std::string_view s = c.text;
    CivilTime t;
    // Starting at -1 shows that readCivil sets the nanoseconds to 0 even when no fraction is read.
    std::int32_t nanos = -1;
    ASSERT_EQ(readCivil(s, c.separator, c.fraction, t, nanos), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(nanos, c.nanos) << c.text;
    EXPECT_EQ(s, c.rest) << c.text;
    EXPECT_EQ(t.year, 2024);
    // The dates lie after 1970, so the remainder is the time of day, 14:05:07.
    EXPECT_EQ(secondsFromCivil(t) % 86400, 14 * 3600 + 5 * 60 + 7);
  }
}

TEST(Rfc3339, ReadsOffsets) {
  Offset o;
  std::string_view s = "-05:30Z";
  ASSERT_TRUE(readOffset(s, true, o));
  EXPECT_EQ(o.seconds(), -(5 * 3600 + 1800));
  EXPECT_EQ(s, "Z");
  s = "+9999";
  ASSERT_TRUE(readOffset(s, false, o));  // as written: the caller checks the ranges
  EXPECT_EQ(o.seconds(), 99 * 3600 + 99 * 60);
  // Each fails in the colon form: no sign, "+0530" too short, a '-' where the colon belongs, and
  // five characters where six are needed.
  for (std::string_view bad : {"05:30", "+0530", "+05-30", "+5:30"}) {
    s = bad;
    EXPECT_FALSE(readOffset(s, true, o)) << bad;
  }
}

// The leap flag admits second 60 and still refuses 61; each other row names the one field out of
// range, with February 29 valid only in a leap year.
TEST(Calendar, InvalidField) {
  struct Case {
    CivilTime t;
    bool leap;
    CivilField field;
  } cases[] = {
      {{2024, 2, 29, 23, 59, 59}, false, CivilField::None},
      {{2023, 2, 29, 0, 0, 0}, false, CivilField::Day},
      {{2024, 4, 31, 0, 0, 0}, false, CivilField::Day},
      {{2024, 13, 1, 0, 0, 0}, false, CivilField::Month},
      {{2024, 0, 1, 0, 0, 0}, false, CivilField::Month},
      {{2024, 1, 0, 0, 0, 0}, false, CivilField::Day},
      {{2024, 1, 1, 24, 0, 0}, false, CivilField::Hour},
      {{2024, 1, 1, 0, 60, 0}, false, CivilField::Minute},
      {{2024, 1, 1, 0, 0, 60}, false, CivilField::Second},
      {{2024, 1, 1, 0, 0, 60}, true, CivilField::None},
      {{2024, 1, 1, 0, 0, 61}, true, CivilField::Second},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invalidField(c.t, c.leap), c.field) << c.t.year << "-" << c.t.month << "-" << c.t.day;
}

TEST(Calendar, SecondsRoundTrip) {
  // The last instant, 10^9 days after 1970, lies far beyond year 9999, so the conversions
  // round-trip outside yearInRange too.
  for (std::int64_t s : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1710000000}, std::int64_t{-62167219200},
                         std::int64_t{253402300799}, std::int64_t{86400} * 1'000'000'000}) {
    const CivilTime t = civilFromSeconds(s);
    EXPECT_EQ(secondsFromCivil(t), s);
    EXPECT_EQ(invalidField(t), CivilField::None) << s;
  }
  EXPECT_EQ(secondsFromCivil({minYear, 1, 1, 0, 0, 0}), firstWallSecond);
  EXPECT_EQ(secondsFromCivil({maxYear, 12, 31, 23, 59, 59}), lastWallSecond);
  EXPECT_TRUE(yearInRange(0));
  EXPECT_TRUE(yearInRange(9999));
  EXPECT_FALSE(yearInRange(-1));
  EXPECT_FALSE(yearInRange(10000));
}

TEST(Calendar, Reach) {
  // One second and half a billion nanoseconds after 2001 is 1.5. The reach ends between 10^17 and
  // 10^17 + 100 seconds after 2001; NaN and both int64 ends fall outside it.
  EXPECT_EQ(secondsSince2001(epoch2001 + 1, 500'000'000), 1.5);
  EXPECT_EQ(secondsSince2001(int64Min), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(instantInReach(secondsSince2001(epoch2001 + 100'000'000'000'000'000)));
  EXPECT_FALSE(instantInReach(secondsSince2001(epoch2001 + 100'000'000'000'000'100)));
  EXPECT_FALSE(instantInReach(secondsSince2001(int64Max)));
  EXPECT_FALSE(instantInReach(secondsSince2001(int64Min)));
  EXPECT_FALSE(instantInReach(std::nan("")));
}

}  // namespace
}  // namespace value
