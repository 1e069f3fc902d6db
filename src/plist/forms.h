#pragma once
// The separate forms behind plist::Read, and helpers the readers and writers share.
#include <cstdint>
#include <string>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace plist {

// Nesting deeper than this is refused by every reader and writer: recursion stays bounded.
inline constexpr int maxDepth = 512;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
inline constexpr std::int64_t appleEpoch = 978307200;

value::Result<value::Value> ReadBinary(std::string_view data);

// The XML reader tells apart "not an XML property list" (the text form is tried next) from a
// broken one.
struct XmlOutcome {
  bool isXml = false;
  value::Result<value::Value> result = value::Value{};
};
XmlOutcome ReadXml(std::string_view data);

value::Result<value::Value> ReadText(std::string_view data);

// Dates as property lists hold them: seconds since 2001-01-01 UTC.
double dateToApple(const value::DateTime& d);
value::Result<value::DateTime> dateFromApple(double seconds);

// Days since 1970-01-01 to a proleptic Gregorian date, and back.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
// "2001-01-01T00:00:00Z": UTC, without a fraction of a second.
void appendUtcDate(std::string& out, std::int64_t unixSeconds);

// Appends the UTF-8 of a code point.
void appendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not valid UTF-8.
std::size_t utf8Sequence(std::string_view s, std::size_t i, char32_t& c);

void appendBase64(std::string& out, std::string_view bytes);
// Skips white space; fails on anything else that is not Base64.
value::Result<std::string> decodeBase64(std::string_view text);

}  // namespace plist
