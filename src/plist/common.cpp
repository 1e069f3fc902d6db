/*
 * Turns a reader's sign and digits into a 64-bit integer value, and converts dates to and from
 * seconds since 2001-01-01.
 */
#include <cmath>
#include <limits>

#include "plist/forms.h"
#include "value/ascii.h"

namespace plist {

std::optional<value::Value> integerValue(bool negative, std::string_view digits, unsigned base) {
  // A negative number may reach 2^63, whose negation 0 - n wraps to INT64_MIN.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::uint64_t>::max();
  const auto n = value::readDigits(digits, base, limit);
  if (!n) return std::nullopt;
  if (!negative) return value::Value(*n);
  return value::Value(static_cast<std::int64_t>(0 - *n));
}

double dateToApple(const value::DateTime& d) {
  return value::secondsSince2001(d.seconds, d.nanoseconds);
}

value::Result<value::DateTime> dateFromApple(double seconds) {
  if (!value::instantInReach(seconds)) return value::fail("plist: date out of range");
  double whole = std::floor(seconds);
  auto nanos = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e9));
  auto secs = static_cast<std::int64_t>(whole) + appleEpoch;
  // Rounding can yield a whole second, e.g. a fraction of 0.9999999999 gives 1e9 nanoseconds; it
  // is carried into secs.
  if (nanos >= 1'000'000'000) {
    secs += 1;
    nanos -= 1'000'000'000;
  }
  value::DateTime d;
  d.seconds = secs;
  d.nanoseconds = static_cast<std::int32_t>(nanos);
  return d;
}

}  // namespace plist
