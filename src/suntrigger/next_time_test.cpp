/*
 * Tests for the sun-event search, run with the process zone set to Berlin so that local dates and
 * printed offsets are fixed. Most tests call nextTime through the fixture's search helper, which
 * builds Parameters from a place, an event, a start, an offset and a limit. Others pass JSON text
 * to NextTime, which moves a given start on by one second before searching. Most expected times
 * are taken from eventTime itself rather than written out, so they check which date and event the
 * search picks rather than the solar arithmetic; a few pin exact printed strings.
 */
#include "suntrigger/next_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "suntrigger/solar.h"

namespace suntrigger {
namespace {

class NextTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone decides each Instant's local date, and so which dates the search examines and which
    // offset a local time is printed with; tzset makes the C library read TZ again.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    // Removing TZ and calling tzset again returns later tests to the system's default zone.
    unsetenv("TZ");
    tzset();
  }

  static Instant at(const char* text) { return parseRfc3339(text).value(); }

  // p.time is always set here, so nextTime starts from exactly this instant, without the
  // one-second step that NextTime adds.
  static value::Result<Instant> search(At event, double lat, double lon, const char* start, int offset = 0,
                                       int limit = 0) {
    Parameters p;
    p.at = event;
    p.latitude = lat;
    p.longitude = lon;
    p.time = at(start);
    p.offset = offset;
    p.limit = limit;
    return nextTime(p);
  }
};

TEST_F(NextTimeTest, OffsetAndLimitDecideWhetherTodaysEventCounts) {
  // Berlin's sunrise on 2024-06-01 is about 02:49 UTC.
  const Observer berlin{52.52, 13.405, 0};
  const Instant today = eventTime(berlin, At::Sunrise, at("2024-06-01T00:00:00Z")).value().value();
  const Instant tomorrow = eventTime(berlin, At::Sunrise, at("2024-06-02T00:00:00Z")).value().value();
  const std::string startBetween = formatRfc3339(today.plusSeconds(60));  // after the event, before +1h
  const std::string startBefore = formatRfc3339(today.plusSeconds(-120));

  // Tracing examine: from startBetween (event + 60 s) with offset +3600 and limit 0, the event
  // itself is not after the start, so today is refused even though its shifted time is; limit 1
  // drops that test and gives today + 1 h. From startBefore (event − 120 s) with offset −3600, the
  // shifted time is before the start under either limit, so tomorrow's is taken. With offset 0,
  // today's event is after the start.
  const struct {
    std::string start;
    int offset, limit;
    Instant expected;
  } cases[] = {
      {startBetween, 3600, 0, tomorrow.plusSeconds(3600)},
      {startBetween, 3600, 1, today.plusSeconds(3600)},
      {startBefore, -3600, 0, tomorrow.plusSeconds(-3600)},  // between shifted time and event
      {startBefore, -3600, 1, tomorrow.plusSeconds(-3600)},
      {startBefore, 0, 0, today},
      {startBefore, 0, 1, today},
  };
  for (const auto& c : cases) {
    auto result = search(At::Sunrise, 52.52, 13.405, c.start.c_str(), c.offset, c.limit);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, c.expected) << c.start << " " << c.offset << " " << c.limit;
  }
}

TEST_F(NextTimeTest, AnEventEqualToTheStartDoesNotCount) {
  const Observer place{40, -3.7, 0};
  const Instant event = eventTime(place, At::Sunset, at("2024-09-10T12:00:00Z")).value().value();
  auto result = search(At::Sunset, 40, -3.7, formatRfc3339(event).c_str());
  ASSERT_TRUE(result);
  Parameters p;
  p.at = At::Sunset;
  p.latitude = 40;
  p.longitude = -3.7;
  p.time = event;
  auto next = nextTime(p);
  ASSERT_TRUE(next);
  // The start is exactly the sunset, and examine needs the event strictly after the start, so the
  // answer is the next day's sunset. 86000 s sits a few minutes under a day, which leaves room for
  // the daily drift of the sunset time.
  EXPECT_GT(next->seconds - event.seconds, 86000);
}

TEST_F(NextTimeTest, PrintedResultFedBackGivesTheNextDay) {
  auto first = NextTime(R"({"at":"dusk","lat":-33.9,"long":18.4,"time":"2024-01-15T10:00:00.75+02:00"})");
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_EQ(first->front(), '"');
  auto second = NextTime(R"({"at":"dusk","lat":-33.9,"long":18.4,"time":)" + *first + "}");
  ASSERT_TRUE(second);
  EXPECT_EQ(first->substr(1, 10), "2024-01-15");
  EXPECT_EQ(second->substr(1, 10), "2024-01-16");
  // The answer keeps the given time's +02:00 rather than Berlin's winter offset, and it has no
  // fraction of a second. That is why feeding it back, plus NextTime's one second, starts the
  // search just after the first dusk.
  EXPECT_EQ(first->substr(20), "+02:00\"");
}

// In every case the first date has no event, or the offset keeps every candidate before the start.
// A failure of the previous date is ignored, but one on the start's own date ends the search. An
// offset of −400 days puts every shifted event before the start, so the 365-day walk runs out.
TEST_F(NextTimeTest, FailuresOfTheFirstDayEndTheSearch) {
  const struct {
    At event;
    double lat;
    const char* start;
    int offset;
    const char* message;
  } cases[] = {
      {At::Sunrise, 80, "2024-12-20T00:00:00Z", 0, "sun is always below the horizon on this day, at this location"},
      {At::Sunset, 80, "2024-06-20T00:00:00Z", 0, "sun is always above the horizon on this day, at this location"},
      {At::Sunrise, -80, "2024-06-20T00:00:00Z", 0, "sun is always below the horizon on this day, at this location"},
      {At::AstronomicalDawn, 60, "2024-06-20T00:00:00Z", 0, "sun never reaches 18 degrees below the horizon, at this location"},
      {At::NauticalDusk, 62, "2024-06-20T00:00:00Z", 0, "sun never reaches 12 degrees below the horizon, at this location"},
      {At::Dawn, 90, "2024-06-20T00:00:00Z", 0, "sun never reaches 6 degrees below the horizon, at this location"},
      {At::Sunrise, 50, "2024-06-20T00:00:00Z", -400 * 86400, "beyond range"},
  };
  for (const auto& c : cases) {
    auto result = search(c.event, c.lat, 0, c.start, c.offset);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().text(), c.message);
  }
}

// An answer shown past year 9999 has no RFC 3339 form: it is out of range. The year is the one
// the answer shows in the start's zone, which is the one that gets printed.
TEST_F(NextTimeTest, AnswerPastYear9999IsBeyondRange) {
  const struct {
    const char* start;
    const char* answer;  // nullptr: beyond range
  } cases[] = {
      {"9999-12-31T23:59:59Z", nullptr},
      {"9999-12-31T10:00:00Z", nullptr},
      {"9999-12-31T21:00:00+14:00", nullptr},
      {"9999-12-31T00:00:00Z", "9999-12-31T05:57:01Z"},
      {"9999-12-31T12:00:00-10:00", "9999-12-31T19:57:14-10:00"},  // 10000-01-01 in UTC, 9999 where shown
  };
  for (const auto& c : cases) {
    // At latitude and longitude 0, sunrise is near 06:00 UTC. A start after it on the last day of
    // 9999 leaves only the next sunrise, and its year depends on the zone it is shown in.
    auto result = search(At::Sunrise, 0, 0, c.start);
    if (c.answer == nullptr) {
      // The streamed text is built only when the assertion fails, that is when result holds a
      // time, so dereferencing it is valid there.
      ASSERT_FALSE(result) << c.start << " gave " << formatRfc3339(*result);
      EXPECT_EQ(result.error().text(), "beyond range");
    } else {
      ASSERT_TRUE(result) << c.start << ": " << result.error().text();
      EXPECT_EQ(formatRfc3339(*result), c.answer);
    }
  }
}

TEST_F(NextTimeTest, DaylightSavingChangeDoesNotSkipADate) {
  // 24 hours after 23:30:01 on 30 March is 00:30:01 on 1 April in Berlin.
  auto result = NextTime(R"({"at":"sunrise","lat":52.52,"long":13.405,"time":"2024-03-30T23:30:00+01:00"})");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->substr(0, 12), "\"2024-03-31T");
  EXPECT_EQ(result->substr(20), "+02:00\"");
}

TEST_F(NextTimeTest, ZoneFarFromSolarTimeDoesNotSkipAnEvent) {
  // At 170 degrees west the sunset of 31 May (by its UTC date) falls at about 05:40 UTC on 1 June.
  auto result = NextTime(R"({"at":"sunset","lat":-14,"long":-170,"time":"2024-06-01T02:00:00Z"})");
  ASSERT_TRUE(result) << result.error().text();
  // The expected sunset belongs to the start's previous date, which only the step that examines
  // the date before the start can find.
  const Instant expected = eventTime({-14, -170, 0}, At::Sunset, at("2024-05-31T02:00:01Z")).value().value();
  EXPECT_EQ(*result, "\"" + formatRfc3339(expected) + "\"");
  EXPECT_EQ(result->substr(0, 12), "\"2024-06-01T");
}

TEST_F(NextTimeTest, PolarNightEdgeUsesRefractionAddedInTheFirstPass) {
  // At 66.9 degrees north on the winter solstice the sun at noon is just below the sunrise
  // zenith less refraction but above it with refraction added.
  const Instant day = at("2024-12-21T12:00:00Z");
  const EventKind kind = eventKind(At::Sunrise);
  const double r = refraction(kind.zenith);
  const double t = (julianDay(day.utcDate()) - 2451545) / 36525;
  const double noon = std::fabs(66.9 - declination(t));
  // These two checks put the noon zenith in the band where the first pass's z − r is never reached
  // but z + r is. The event then exists only through the fallback to the added refraction.
  ASSERT_GT(noon, kind.zenith - r);
  ASSERT_LT(noon, kind.zenith + r);
  auto event = eventTime({66.9, 25, 0}, At::Sunrise, day);
  ASSERT_TRUE(event) << event.error().text();
  ASSERT_TRUE(*event);
  EXPECT_EQ(formatRfc3339(**event).substr(0, 10), "2024-12-21");
}

TEST_F(NextTimeTest, LatitudeAndHeightLimits) {
  const Instant day = at("2024-03-20T00:00:00Z");
  for (At event : {At::Sunrise, At::Dusk}) {
    // eventTime clamps latitude to 89.8, so the pole and 89.8 must agree. Heights of zero or below
    // add no horizon dip, while 2000 m does.
    EXPECT_EQ(eventTime({90, 10, 0}, event, day).has_value(), eventTime({89.8, 10, 0}, event, day).has_value());
    auto low = eventTime({45, 10, -100}, event, day);
    auto flat = eventTime({45, 10, 0}, event, day);
    auto high = eventTime({45, 10, 2000}, event, day);
    ASSERT_TRUE(low && flat && high);
    EXPECT_EQ(**low, **flat);
    EXPECT_NE(**high, **flat);
  }
  // Longitudes no place has must end in a failure, not in a time that cannot be represented.
  for (double lon : {1e12, -1e300, 1.7e308}) {
    Parameters p;
    p.at = At::Sunrise;
    p.longitude = lon;
    p.time = at("2024-03-20T00:00:00Z");
    auto result = nextTime(p);
    // Only a failure is required; which message comes is not checked.
    ASSERT_FALSE(result) << lon;
  }
}

TEST_F(NextTimeTest, MissingOrZeroTimeMeansNowInTheLocalZone) {
  for (const char* json : {R"({"at":"sunset","lat":48})", R"({"at":"sunset","lat":48,"time":"0001-01-01T00:00:00Z"})"}) {
    const Instant before = now();
    auto result = NextTime(json);
    ASSERT_TRUE(result) << result.error().text();
    const Instant printed = at(result->substr(1, result->size() - 2).c_str());
    // A sunset at 48 degrees north comes within about a day, so the answer must fall between the
    // moment before the call and two days after it.
    EXPECT_GT(printed.seconds, before.seconds - 1);
    EXPECT_LT(printed.seconds, before.seconds + 2 * 86400);
    EXPECT_NE((*result)[result->size() - 2], 'Z');  // Berlin never has offset zero
  }
}

}  // namespace
}  // namespace suntrigger
