#pragma once
// The separate forms behind plist::Read, and helpers the readers and writers share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/calendar.h"
#include "value/error.h"
#include "value/text_encoding.h"
#include "value/value.h"

namespace plist {

// Nesting deeper than this is refused by every reader and writer: recursion stays bounded.
inline constexpr int maxDepth = 512;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
inline constexpr std::int64_t appleEpoch = value::epoch2001;

value::Result<value::Value> ReadBinary(std::string_view data);

// The XML reader tells apart "not an XML property list" (the text form is tried next) from a
// broken one.
struct XmlOutcome {
  bool isXml = false;
  value::Result<value::Value> result = value::Value{};
};
XmlOutcome ReadXml(std::string_view data);

value::Result<value::Value> ReadText(std::string_view data);

// The integer a reader makes of a sign and digits of `base`: unsigned when not negative, signed
// when negative; none when the digits are not all digits or the number is out of that range.
std::optional<value::Value> integerValue(bool negative, std::string_view digits, unsigned base = 10);

// Dates as property lists hold them: seconds since 2001-01-01 UTC.
double dateToApple(const value::DateTime& d);
value::Result<value::DateTime> dateFromApple(double seconds);


}  // namespace plist
