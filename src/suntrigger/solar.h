#pragma once
// The sun's position by the NOAA solar equations (after Meeus), and the time of one sun event
// on one day.
#include <optional>

#include "suntrigger/at.h"
#include "suntrigger/instant.h"
#include "value/calendar.h"
#include "value/error.h"

namespace suntrigger {

struct Observer {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  double height = 0;     // metres above the surface
};

// Zenith angle in degrees, +1 rising or -1 setting, and for twilights the depression.
struct EventKind {
  double zenith;
  int direction;
  double depression;  // 0 for sunrise and sunset
};
EventKind eventKind(At at);

// Atmospheric refraction in degrees for the zenith angle z.
double refraction(double zenith);
// Julian day of 00:00 UTC of the date.
double julianDay(const value::CivilDate& date);
// Declination and equation of time (minutes) for T in Julian centuries since J2000.
double declination(double t);
double equationOfTime(double t);

// The event's time for the day `day` is in, shown in day's zone. Fails when the sun does not
// reach the event's zenith angle that day. Gives nullopt when the computed time is too far
// off to be represented (only absurd longitudes get there).
value::Result<std::optional<Instant>> eventTime(const Observer& observer, At at, const Instant& day);

}  // namespace suntrigger
