#pragma once
// The renderings that messages use for values: %q, %#v, %v and the kind name of %T.
#include <string>
#include <string_view>

#include "value/value.h"

namespace value {

// %q of a text: double-quoted, with quotes, backslashes and unprintable characters escaped.
std::string quote(std::string_view text);
// The text with only its unprintable characters escaped, as %q would, without the quotes.
std::string escapeUnprintable(std::string_view text);
// %q of any value: text quoted as above, other kinds in their quoted rendering.
std::string quoted(const Value& v);
// %#v: a source-like notation (text quoted, numbers as digits, containers element by element).
std::string sourceForm(const Value& v);
// %v: the plain form.
std::string plainForm(const Value& v);
// %T: the name of the value's kind.
std::string_view kindName(const Value& v);

// Shortest decimal text that reads back as the same real (at the real's own precision), never
// in exponent form: 1.2345678901234568e20 is 123456789012345680000, not the binary value's
// expansion.
std::string shortestDecimal(double d);
std::string shortestDecimal(float f);
// The same digits in exponent form, as to_chars writes it ("1.5e+300", "1e-07").
std::string shortestScientific(double d);
std::string shortestScientific(float f);
// "2024-03-09 14:05:00.25 +0000 UTC"
std::string dateTimeText(const DateTime& d);
// "host:port", an IPv6 address (any host with a colon) in brackets: "[::1]:7000".
std::string joinHostPort(std::string_view host, unsigned port);

}  // namespace value
