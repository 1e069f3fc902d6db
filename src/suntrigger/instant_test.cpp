/*
 * Tests reading and printing RFC 3339 instants, refusing texts that are not strict, printing
 * offset zero as "Z", and carrying or borrowing in plusNanoseconds. Tests that depend on the zone
 * choice set TZ through LocalZone for their duration. Berlin and New York give offsets that change
 * with daylight saving, so the same text can yield a local or a fixed zone depending on the date.
 */
#include "suntrigger/instant.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace suntrigger {
namespace {

// Runs the test body with the given TZ and restores the old one.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    // The old value is copied, since a later setenv may overwrite the string that getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // tzset makes the C library reread TZ, so localOffsetAt sees the new zone at once.
    tzset();
  }
  ~LocalZone() {
    // Without an earlier TZ, the variable is removed rather than set to an empty string.
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(Rfc3339, ParsesAndFormatsInTheGivenZone) {
  LocalZone zone("Europe/Berlin");
  const struct {
    const char* text;
    std::int64_t seconds;
    std::int32_t nanos;
    Zone::Kind kind;
    const char* printed;
  } cases[] = {
      {"2024-06-01T00:00:00Z", 1717200000, 0, Zone::Kind::Utc, "2024-06-01T00:00:00Z"},
      {"2024-06-01T05:30:00+05:30", 1717200000, 0, Zone::Kind::Fixed, "2024-06-01T05:30:00+05:30"},
      {"2024-05-31T14:00:00-10:00", 1717200000, 0, Zone::Kind::Fixed, "2024-05-31T14:00:00-10:00"},
      // Berlin's own offset at that instant: the local zone.
      {"2024-06-01T02:00:00+02:00", 1717200000, 0, Zone::Kind::Local, "2024-06-01T02:00:00+02:00"},
      // +01:00 is Berlin's winter offset, not its offset in June: a fixed zone.
      {"2024-06-01T01:00:00+01:00", 1717200000, 0, Zone::Kind::Fixed, "2024-06-01T01:00:00+01:00"},
      {"2024-06-01T00:00:00.999999999Z", 1717200000, 999999999, Zone::Kind::Utc, "2024-06-01T00:00:00Z"},
      {"2024-06-01T00:00:00.1234567891Z", 1717200000, 123456789, Zone::Kind::Utc, "2024-06-01T00:00:00Z"},
      {"1969-12-31T23:59:59.5Z", -1, 500000000, Zone::Kind::Utc, "1969-12-31T23:59:59Z"},
      {"0001-01-01T00:00:00Z", zeroInstantSeconds, 0, Zone::Kind::Utc, "0001-01-01T00:00:00Z"},
      {"2024-02-29T23:59:59+00:30", 1709249399, 0, Zone::Kind::Fixed, "2024-02-29T23:59:59+00:30"},
  };
  // Printing always drops the fraction: ".999999999Z" prints as ":00Z", and a tenth fraction digit
  // is cut on reading. The 1969 case shows seconds rounded down to -1 with a positive fraction.
  for (const auto& c : cases) {
    auto t = parseRfc3339(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().text();
    EXPECT_EQ(t->seconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanoseconds, c.nanos) << c.text;
    EXPECT_EQ(t->zone.kind, c.kind) << c.text;
    EXPECT_EQ(formatRfc3339(*t), c.printed);
  }
}

TEST(Rfc3339, LocalZoneFollowsDaylightSavingAfterwards) {
  LocalZone zone("Europe/Berlin");
  // On 30 March +01:00 is still Berlin's offset, so the local zone is chosen.
  auto t = parseRfc3339("2024-03-30T23:30:00+01:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->zone.kind, Zone::Kind::Local);
  // A day later Berlin has moved to +02:00, so the same 86400 seconds show 00:30 on 1 April
  // instead of 23:30 on 31 March.
  EXPECT_EQ(formatRfc3339(t->plusSeconds(86400)), "2024-04-01T00:30:00+02:00");
  // The lost hour pushes the local date from 30 March to 1 April, two local days for one day of
  // seconds.
  EXPECT_EQ(t->plusSeconds(86400).localDay() - t->localDay(), 2);
}

TEST(Rfc3339, RefusesWhatIsNotAStrictDateTime) {
  LocalZone zone("UTC");
  const char* texts[] = {
      "", "2024-06-01", "2024-06-01T00:00:00", "2024-06-01 00:00:00Z", "2024-06-01t00:00:00Z",
      "2024-06-01T00:00:00z", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2024-06-01T24:00:00Z",
      "2024-06-01T00:60:00Z", "2024-06-01T00:00:60Z", "2024-06-01T00:00:00+24:00", "2024-06-01T00:00:00+05:60",
      "2024-06-01T00:00:00+0530", "2024-06-01T00:00:00.Z", "2024-06-01T00:00:00,5Z", "24-06-01T00:00:00Z",
      "2024-6-01T00:00:00Z", "2024-06-01T0:00:00Z", "2024-06-01T00:00:00Z ", "+2024-06-01T00:00:00Z",
  };
  // The texts cover a missing offset, lowercase separators, a space separator, fields out of
  // range, 29 February in a non-leap year, an offset without a colon, short fields, a trailing
  // space and a leading sign.
  for (const char* text : texts) EXPECT_FALSE(parseRfc3339(text)) << text;
}

TEST(Rfc3339, UtcOffsetZeroPrintsZ) {
  LocalZone zone("America/New_York");
  auto t = parseRfc3339("2024-06-01T00:00:00+00:00");
  ASSERT_TRUE(t);
  // In June New York is at -04:00, so +00:00 gives a fixed zone, yet it still prints as "Z".
  EXPECT_EQ(t->zone.kind, Zone::Kind::Fixed);
  EXPECT_EQ(formatRfc3339(*t), "2024-06-01T00:00:00Z");
  auto local = parseRfc3339("2024-06-01T00:00:00-04:00");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->zone.kind, Zone::Kind::Local);
  // 180 days later New York is on standard time, so the local instant shows -05:00 and a wall
  // clock one hour earlier, on the previous date.
  EXPECT_EQ(formatRfc3339(local->plusSeconds(180 * 86400)), "2024-11-27T23:00:00-05:00");
}

TEST(Instant, AddsNanosecondsOfEitherSign) {
  const Instant t{10, 900'000'000, Zone::utc()};
  EXPECT_EQ(t.plusNanoseconds(200'000'000), (Instant{11, 100'000'000, Zone::utc()}));
  // 10.9 seconds minus 1.000000001 borrows once, giving 9.899999999.
  EXPECT_EQ(t.plusNanoseconds(-1'000'000'001), (Instant{9, 899'999'999, Zone::utc()}));
  // INT64_MIN nanoseconds are -9'223'372'037 seconds plus 145'224'192 ns. Adding the 900'000'000
  // ns gives 1'045'224'192, which carries one second and leaves 45'224'192.
  EXPECT_EQ(t.plusNanoseconds(INT64_MIN), (Instant{10 - 9223372036, 45'224'192, Zone::utc()}));
}

}  // namespace
}  // namespace suntrigger
