// The time of one sun event on one day, after the NOAA solar equations (Meeus, "Astronomical
// Algorithms", chapters 25 and 28), followed exactly, two passes included, so that the times stay
// the ones the trigger has always given:
//
//   1. With the sun's declination and equation of time at 00:00 UTC of the date, find roughly
//      when the event happens (m1, minutes after 00:00 UTC).
//   2. With declination and equation of time at that moment, find the event again (m2): the
//      answer.
//
// Refraction lifts the sun's image: near the horizon it is seen about half a degree above where
// it is, so the event happens when the geometric zenith angle is z + r, and that is what the
// second pass uses. The first pass uses z - r. It only picks the moment at which the second pass
// looks at the sun; its few minutes of error move the declination (under half a degree a day) by
// a few thousandths of a degree, which moves the answer by about a second or less.
#include "suntrigger/solar.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace suntrigger {

namespace {

constexpr double radians = std::numbers::pi / 180;
constexpr double degrees = 180 / std::numbers::pi;
constexpr double earthRadius = 6356900;  // metres, the polar radius: the dip of the horizon
// At a pole cos(latitude) is 0 and the hour angle has no meaning (every direction is south or
// north), so the latitude is held 0.2 degrees (22 km) short of it. There the sun's height swings
// 0.2 degrees either way over the day; so whether it reaches an event's zenith angle differs from the
// pole's answer only on the day or so when the declination (moving up to 0.4 degrees a day)
// passes the event's height.
constexpr double latitudeLimit = 89.8;

constexpr double j2000JulianDay = 2451545;  // 2000-01-01 12:00, the epoch of the solar terms
constexpr double daysPerJulianCentury = 36525;
constexpr double minutesPerDay = 1440;
constexpr double noonMinutes = 720;           // solar noon at longitude 0, without the equation of time
constexpr double minutesPerDegree = 4;        // the earth turns one degree in four minutes
constexpr double nanosecondsPerMinute = 60'000'000'000.0;
constexpr std::int64_t daySeconds = 86400;
// The upper edge of the sun on the horizon: its centre 16 arc minutes, its apparent radius, below.
constexpr double horizonZenith = 90;
constexpr double sunEdgeZenith = horizonZenith + 16.0 / 60;

double sinDeg(double a) { return std::sin(a * radians); }
double cosDeg(double a) { return std::cos(a * radians); }

// Mean longitude L0, mean anomaly M, eccentricity e of the earth's orbit, the sun's apparent
// longitude and the obliquity of the ecliptic, for T in Julian centuries since J2000.
struct SolarTerms {
  double meanLongitude, meanAnomaly, eccentricity, apparentLongitude, obliquity;
};

SolarTerms solarTerms(double t) {
  SolarTerms s;
  s.meanLongitude = std::fmod(280.46646 + t * (36000.76983 + 0.0003032 * t), 360);
  s.meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  s.eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double m = s.meanAnomaly;
  const double centre = sinDeg(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                        sinDeg(2 * m) * (0.019993 - 0.000101 * t) + sinDeg(3 * m) * 0.000289;
  const double omega = 125.04 - 1934.136 * t;
  s.apparentLongitude = s.meanLongitude + centre - 0.00569 - 0.00478 * sinDeg(omega);
  s.obliquity = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60 + 0.00256 * cosDeg(omega);
  return s;
}

// The value under the hour angle's arccosine; outside [-1, 1] the zenith angle is never reached.
double hourAngleCosine(double latitude, double declination, double zenith) {
  return (cosDeg(zenith) - sinDeg(latitude) * sinDeg(declination)) / (cosDeg(latitude) * cosDeg(declination));
}

bool unreachable(double cosine) { return cosine < -1 || cosine > 1; }

double hourAngle(double cosine, int direction) { return direction * std::acos(cosine) * degrees; }

// Minutes after 00:00 UTC of the date when the event happens.
double eventMinutes(double longitude, double hourAngle, double t) {
  return noonMinutes + minutesPerDegree * (-longitude - hourAngle) - equationOfTime(t);
}

EventKind twilight(double depression, int direction) {
  return {horizonZenith + depression, direction, depression};
}

std::string failureText(const EventKind& kind, double latitude, double declination) {
  if (kind.depression != 0) {
    return "sun never reaches " + std::to_string(static_cast<int>(kind.depression)) +
           " degrees below the horizon, at this location";
  }
  double noon = std::fabs(latitude - declination);
  noon -= refraction(noon);
  return noon > 90 ? "sun is always below the horizon on this day, at this location"
                   : "sun is always above the horizon on this day, at this location";
}

}  // namespace

EventKind eventKind(At at) {
  constexpr int rising = 1, setting = -1;
  switch (at) {
    case At::AstronomicalDawn: return twilight(18, rising);
    case At::NauticalDawn: return twilight(12, rising);
    case At::Dawn: return twilight(6, rising);
    case At::Sunrise: return {sunEdgeZenith, rising, 0};
    case At::Sunset: return {sunEdgeZenith, setting, 0};
    case At::Dusk: return twilight(6, setting);
    case At::NauticalDusk: return twilight(12, setting);
    case At::AstronomicalDusk: return twilight(18, setting);
  }
  stopOnUnknownAt();
}

double refraction(double zenith) {
  const double e = 90 - zenith;
  if (e >= 85) return 0;
  const double t = std::tan(e * radians);
  if (e > 5) return (58.1 / t - 0.07 / (t * t * t) + 0.000086 / (t * t * t * t * t)) / 3600;
  if (e > -0.575) return (1735 + e * (-518.2 + e * (103.4 + e * (-12.79 + e * 0.711)))) / 3600;
  return (-20.774 / t) / 3600;
}

double julianDay(const value::CivilDate& date) {
  double y = static_cast<double>(date.year);
  double m = date.month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  const double a = std::floor(y / 100);
  const double b = 2 - a + std::floor(a / 4);
  return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + date.day + b - 1524.5;
}

double declination(double t) {
  const SolarTerms s = solarTerms(t);
  return std::asin(sinDeg(s.obliquity) * sinDeg(s.apparentLongitude)) * degrees;
}

double equationOfTime(double t) {
  const SolarTerms s = solarTerms(t);
  const double y = std::pow(std::tan(s.obliquity / 2 * radians), 2);
  const double l0 = s.meanLongitude, m = s.meanAnomaly, e = s.eccentricity;
  return 4 * degrees *
         (y * sinDeg(2 * l0) - 2 * e * sinDeg(m) + 4 * e * y * sinDeg(m) * cosDeg(2 * l0) -
          0.5 * y * y * sinDeg(4 * l0) - 1.25 * e * e * sinDeg(2 * m));
}

value::Result<std::optional<Instant>> eventTime(const Observer& observer, At at, const Instant& day) {
  const EventKind kind = eventKind(at);
  const double latitude = std::clamp(observer.latitude, -latitudeLimit, latitudeLimit);
  const double dip = observer.height > 0 ? std::acos(earthRadius / (earthRadius + observer.height)) * degrees : 0;
  const double zenith = kind.zenith + dip;
  const double r = refraction(zenith);

  // First pass: the sun at 00:00 UTC of the date.
  const double t = (julianDay(day.utcDate()) - j2000JulianDay) / daysPerJulianCentury;
  const double delta = declination(t);
  double cosine = hourAngleCosine(latitude, delta, zenith - r);
  if (unreachable(cosine)) {
    // Near the polar limit the higher of the two zeniths may be reached where the lower is
    // not; the sun then does touch the event's zenith, so the first pass must not fail.
    const double added = hourAngleCosine(latitude, delta, zenith + r);
    if (unreachable(added)) return value::fail(failureText(kind, latitude, delta));
    cosine = added;
  }
  const double m1 = eventMinutes(observer.longitude, hourAngle(cosine, kind.direction), t);

  // Second pass: the sun at the moment the first pass found.
  const double j = t * daysPerJulianCentury + j2000JulianDay + m1 / minutesPerDay;
  const double t2 = (j - j2000JulianDay) / daysPerJulianCentury;
  const double cosine2 = hourAngleCosine(latitude, declination(t2), zenith + r);
  if (unreachable(cosine2)) return value::fail(failureText(kind, latitude, delta));
  const double m2 = eventMinutes(observer.longitude, hourAngle(cosine2, kind.direction), t2);

  const double nanos = std::trunc(m2 * nanosecondsPerMinute);
  // 2^63: anything at or past it (or NaN) cannot be an offset in nanoseconds.
  if (!(std::fabs(nanos) < 9223372036854775808.0)) return std::optional<Instant>();
  const value::CivilDate date = day.localDate();
  const Instant midnight{value::daysFromCivil(date.year, date.month, date.day) * daySeconds, 0, day.zone};
  return std::optional<Instant>(midnight.plusNanoseconds(static_cast<std::int64_t>(nanos)));
}

}  // namespace suntrigger
