#include "value/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "value/local_zone_for_test.h"

namespace value {
namespace {

constexpr std::int64_t first32 = INT32_MIN, last32 = INT32_MAX;  // 1901-12-13 to 2038-01-19

TEST(LocalTime, AfterAndBefore32BitTime) {
  LocalZone zone("Europe/Berlin");
  struct Case {
    std::int64_t at;
    std::int32_t offset;
    const char* abbreviation;
  } cases[] = {
      {4118119200, 7200, "CEST"},   // 2100-07-01 10:00 UTC
      {4103697600, 3600, "CET"},    // 2100-01-15 12:00 UTC
      {-5364619200, 3208, "LMT"},   // 1800-01-01 12:00 UTC: Berlin's mean time
  };
  for (const auto& c : cases) {
    const auto got = localZoneAt(c.at);
    ASSERT_TRUE(got.has_value()) << c.at;
    EXPECT_EQ(got->offsetSeconds, c.offset) << c.at;
    EXPECT_EQ(got->abbreviation, c.abbreviation) << c.at;
  }
}

// Where the C library's time_t has 32 bits, a later instant is answered from an earlier year with
// the same calendar: the same answer as a 64-bit time_t gives, around every change of a year.
TEST(LocalTime, ThirtyTwoBitTimeAnswersLaterYearsAlike) {
  for (const char* name : {"Europe/Berlin", "Australia/Sydney", "America/New_York", "UTC"}) {
    LocalZone zone(name);
    // Every 7 hours for 70 years past the end, then a sample up to year 9999.
    for (std::int64_t t = last32 - 86400; t < last32 + std::int64_t{70} * 31557600; t += 7 * 3600 + 13) {
      const auto wide = localZoneAt(t), narrow = localZoneWithin(t, first32, last32);
      ASSERT_TRUE(wide && narrow) << name << " " << t;
      ASSERT_EQ(narrow->offsetSeconds, wide->offsetSeconds) << name << " " << t;
      ASSERT_EQ(narrow->abbreviation, wide->abbreviation) << name << " " << t;
    }
    for (std::int64_t t = 4102444800; t < 253402300799; t += 86400 * 1009 + 3607) {
      const auto wide = localZoneAt(t), narrow = localZoneWithin(t, first32, last32);
      ASSERT_TRUE(wide && narrow) << name << " " << t;
      ASSERT_EQ(narrow->offsetSeconds, wide->offsetSeconds) << name << " " << t;
    }
    // Before its range it has no answer rather than a wrapped one.
    EXPECT_FALSE(localZoneWithin(first32 - 1, first32, last32).has_value()) << name;
  }
}

}  // namespace
}  // namespace value
