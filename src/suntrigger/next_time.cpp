// The search for the next sun event: from the start's local date forward, one local date at a
// time, the event of each date is computed (solar.cpp) and the first one that, shifted by the
// offset, falls after the start is the answer. Three things make this more than a loop:
//
// - The date before. The event of the start's previous local date can still be after the
//   start: where the zone's clock is far from the place's solar time (a zone much further east
//   than the place), yesterday's sunset can fall in the small hours of today. So that date is
//   examined first; it may have no event (a polar day or night), which must not end the search.
// - Dates skipped at a clock change. The walk moves by 24 hours of elapsed time, and across a
//   daylight-saving change (or a zone that moves its offset by a day) 24 hours can land two
//   local dates ahead; every date in between is examined too, at an instant that shows it
//   (`onLocalDay`). A date the zone skips altogether has no instant: its neighbour is used.
// - The year cap. The answer is printed in RFC 3339, whose years have four digits: an event
//   after 9999 cannot be shown, so it is "beyond range", like one more than a year ahead.
#include "suntrigger/next_time.h"

#include <optional>

#include "suntrigger/solar.h"
#include "value/calendar.h"

namespace suntrigger {

namespace {

constexpr std::int64_t daySeconds = 86400;
constexpr std::int64_t rangeSeconds = 365 * daySeconds;
// An instant that shows `localDay` in `near`'s zone, as close to `near` as possible; `near`
// itself when the zone skips that date altogether.
Instant onLocalDay(const Instant& near, std::int64_t localDay) {
  for (std::int64_t shift : {std::int64_t{0}, -daySeconds / 2, daySeconds / 2, -daySeconds, daySeconds}) {
    const Instant t = near.plusSeconds(shift);
    if (t.localDay() == localDay) return t;
  }
  return near;
}

struct Search {
  const Parameters& p;
  Observer observer;
  Instant start;

  // The result when the event on `day`'s date qualifies; an error when it cannot be computed.
  value::Result<std::optional<Instant>> examine(const Instant& day) const {
    auto event = eventTime(observer, p.at, day);
    if (!event) return value::fail(event.error());
    if (!*event) return std::optional<Instant>();
    const Instant& at = **event;
    if (p.limit == 0 && !(at > start)) return std::optional<Instant>();
    const Instant candidate = at.plusSeconds(p.offset);
    if (!(candidate > start)) return std::optional<Instant>();
    // RFC 3339 has four-digit years: a time shown outside them cannot be printed (nor read
    // back), so such an answer is out of range like one beyond the days searched.
    if (!value::yearInRange(candidate.localDate().year)) return value::fail("beyond range");
    return std::optional<Instant>(candidate);
  }
};

}  // namespace

value::Result<Instant> nextTime(const Parameters& p) {
  const Search search{p, {p.latitude, p.longitude, p.elevation}, p.time ? *p.time : now()};
  const Instant& start = search.start;
  const Instant end = start.plusSeconds(rangeSeconds);

  // Where the zone is far from the place's solar time, the previous date's event can fall
  // after the start; that date may fail (polar days) without ending the search.
  {
    const Instant before = onLocalDay(start.plusSeconds(-daySeconds), start.localDay() - 1);
    if (auto found = search.examine(before); found && *found) return **found;
  }

  Instant day = start;
  for (;;) {
    auto found = search.examine(day);
    if (!found) return value::fail(found.error());
    if (*found) return **found;

    const Instant previous = day;
    day = day.plusSeconds(daySeconds);
    // A daylight-saving change can make 24 hours land two dates ahead; the date between
    // must not be skipped.
    for (std::int64_t between = previous.localDay() + 1; between < day.localDay() && between <= end.localDay();
         ++between) {
      auto inBetween = search.examine(onLocalDay(previous.plusSeconds(daySeconds / 2), between));
      if (!inBetween) return value::fail(inBetween.error());
      if (*inBetween) return **inBetween;
    }
    if (day > end) return value::fail("beyond range");
  }
}

value::Result<std::string> NextTime(std::string_view input) {
  auto decoded = decodeParameters(input);
  if (!decoded) return value::fail(decoded.error());
  Parameters p = std::move(*decoded);
  if (!p.time || (p.time->seconds == zeroInstantSeconds && p.time->nanoseconds == 0)) {
    p.time = now();
  } else {
    p.time = p.time->plusSeconds(1);
  }
  auto result = nextTime(p);
  if (!result) return value::fail(result.error());
  // The text has only digits, '-', ':', 'T', 'Z' and '+': quoting it is the whole JSON encoding.
  return "\"" + formatRfc3339(*result) + "\"";
}

}  // namespace suntrigger
