/*
 * Converts Values to a native intptr_t. readIntegerLiteral parses a text with a sign, a base
 * prefix and underscores, checking the range digit by digit. castToInt dispatches on the Value's
 * kind: it uses that parser for texts, truncateReal for reals, and the WideInteger choice for
 * 64-bit integers. Each refusal is reported through castError, whose message shows the value in
 * its sourceForm and kindName.
 */
#include "value/integer_literal.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "value/ascii.h"
#include "value/format.h"

namespace value {
namespace {

// Truncates toward zero; a real outside the integer range (or NaN) has no integer value.
std::optional<std::intptr_t> truncateReal(double d) {
  // The limit is 2^63 or 2^31. A truncated real is in range when -limit <= t < limit, so 1e300 and
  // the infinities fail while -2^63 passes. NaN survives trunc and is caught by isnan.
  constexpr double limit = sizeof(std::intptr_t) == 8 ? 9223372036854775808.0 : 2147483648.0;
  const double t = std::trunc(d);
  if (std::isnan(t) || t >= limit || t < -limit) return std::nullopt;
  return static_cast<std::intptr_t>(t);
}

std::unexpected<Error> castError(const Value& v) {
  std::string text = "unable to cast ";
  text += sourceForm(v);
  text += " of type ";
  text += kindName(v);
  text += " to int";
  return fail(std::move(text));
}

}  // namespace

std::optional<std::intptr_t> readIntegerLiteral(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  if (s == "0") return 0;
  unsigned base = 10;
  bool prefixed = false;
  // Any leading 0 followed by something is a prefix: "0_7" is octal 7, and "08" fails on its
  // digit.
  if (s[0] == '0' && s.size() >= 2) {
    switch (asciiLower(s[1])) {
      case 'x': base = 16; s.remove_prefix(2); prefixed = true; break;
      case 'o': base = 8; s.remove_prefix(2); prefixed = true; break;
      case 'b': base = 2; s.remove_prefix(2); prefixed = true; break;
      default: base = 8; s.remove_prefix(1); prefixed = true; break;  // 010 is 8, 08 fails below
    }
  }
  using U = std::uintmax_t;
  // A negative literal may reach one past the maximum, which is the magnitude of the minimum.
  const U limit = negative ? U(std::numeric_limits<std::intptr_t>::max()) + 1
                           : U(std::numeric_limits<std::intptr_t>::max());
  U magnitude = 0;
  bool anyDigit = false;
  // A prefix counts as a digit for underscores: 0x_ff is fine, _1, 1_ and 1__0 are not.
  bool lastWasDigit = prefixed;
  for (char c : s) {
    if (c == '_') {
      if (!lastWasDigit) return std::nullopt;
      lastWasDigit = false;
      continue;
    }
    const unsigned d = unsigned(asciiDigitValue(c));  // -1 is above every base
    if (d >= base) return std::nullopt;
    // The check comes before the multiply. For a 64-bit negative literal ending in ...808,
    // magnitude 922337203685477580 equals (2^63 - 8) / 10 and passes. For a positive literal the
    // limit is 2^63 - 1, the quotient is 922337203685477579, and it fails.
    if (magnitude > (limit - d) / base) return std::nullopt;
    magnitude = magnitude * base + d;
    anyDigit = true;
    lastWasDigit = true;
  }
  // Rejects an empty body such as "0x" and a trailing underscore such as "0x_".
  if (!anyDigit || !lastWasDigit) return std::nullopt;
  // Worked: a magnitude of 2^63 negated in uintmax_t is still 2^63, and its conversion to intptr_t
  // gives the minimum.
  if (negative) return std::intptr_t(U(0) - magnitude);  // two's complement keeps the minimum
  return std::intptr_t(magnitude);
}

Result<std::intptr_t> castToInt(const Value& v, WideInteger wide) {
  if (auto* s = v.get<std::string>()) {
    if (auto i = readIntegerLiteral(*s)) return *i;
    return castError(v);
  }
  if (v.isNull()) return 0;
  if (auto* b = v.get<bool>()) return *b ? 1 : 0;
  if (auto* i = v.get<std::int64_t>()) {
    // With KeepLowBits the conversion keeps the low bits modulo 2^N, so an unsigned 64-bit
    // 18446744073709551615 reads as -1.
    if (std::in_range<std::intptr_t>(*i) || wide == WideInteger::KeepLowBits) return static_cast<std::intptr_t>(*i);
    return castError(v);
  }
  if (auto* u = v.get<std::uint64_t>()) {
    if (std::in_range<std::intptr_t>(*u) || wide == WideInteger::KeepLowBits) return static_cast<std::intptr_t>(*u);
    return castError(v);
  }
  if (auto* n = v.get<NativeInt>()) return n->value;
  if (auto* d = v.get<double>()) {
    if (auto t = truncateReal(*d)) return *t;
    return castError(v);
  }
  if (auto* f = v.get<Real32>()) {
    if (auto t = truncateReal(f->value)) return *t;
    return castError(v);
  }
  // Any other kind, such as bytes, arrays, maps and dates, fails here.
  return castError(v);
}

}  // namespace value
