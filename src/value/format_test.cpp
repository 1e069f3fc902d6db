/*
 * Checks the renderers against table cases: quoting and escaping by code point, the four
 * renderings of each Value kind side by side, and shortest fixed digits for doubles and floats. It
 * also covers date text with offsets and zones, host and port joining, and round trips through the
 * calendar conversions.
 */
#include "value/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "value/calendar.h"

namespace value {
namespace {

TEST(Quote, EscapesQuotesBackslashesAndUnprintables) {
  // Each row pairs an input with its full quoted output, including the surrounding quotes.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tnl\n", "\"tab\\tnl\\n\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},        // printable non-ASCII stays
      {"\xff", "\"\\xff\""},                     // invalid UTF-8 byte
      {"\xe2\x80\xa8", "\"\\u2028\""},           // line separator
      {"\xc2\x85", "\"\\u0085\""},               // C1 control
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},   // encoded surrogate is not text
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

TEST(EscapeUnprintable, KeepsQuotesEscapesControls) {
  // Quotes and backslashes are left alone here, while the escape character and C1 controls are
  // escaped, so a terminal control sequence arrives inert.
  EXPECT_EQ(escapeUnprintable("Password: \"x\" \\"), "Password: \"x\" \\");
  EXPECT_EQ(escapeUnprintable("\x1b[2Jgone\r\n"), "\\x1b[2Jgone\\r\\n");
  EXPECT_EQ(escapeUnprintable("\xc2\x9b" "31m"), "\\u009b31m");  // C1 control sequence introducer
}

TEST(Renderings, ByKind) {
  // The map is built with "b" before "a", yet every map expectation lists "a" first, so these rows
  // depend on Map iterating in key order.
  Map m{{"b", Value(std::int64_t{-1})}, {"a", Value("x")}};
  // Each row gives sourceForm, plainForm, quoted and kindName side by side. A numeric-looking text
  // stays quoted except in plainForm. 1e21 is the first magnitude written with an exponent, while
  // the row just below it is zero-padded. The array's 1.0 loses its ".0" because its scientific
  // digits are just "1".
  const struct {
    Value v;
    std::string source, plain, quotedForm, kind;
  } cases[] = {
      {Value("09"), "\"09\"", "09", "\"09\"", "string"},
      {Value(std::int64_t{-5}), "-5", "-5", "-5", "int64"},
      {Value(std::uint64_t{18446744073709551615u}), "18446744073709551615", "18446744073709551615",
       "18446744073709551615", "uint64"},
      {Value(NativeInt{7}), "7", "7", "7", "int"},
      {Value(2.5), "2.5", "2.5", "2.5", "float64"},
      {Value(1e21), "1e+21", "1e+21", "1e+21", "float64"},
      {Value(123456789012345678901.0), "123456789012345680000", "123456789012345680000",
       "123456789012345680000", "float64"},
      {Value(Real32{0.1f}), "0.1", "0.1", "0.1", "float32"},
      {Value(true), "true", "true", "true", "bool"},
      {Value(Null{}), "<nil>", "<nil>", "<nil>", "nil"},
      {Value(Bytes{"ab"}), "bytes{0x61, 0x62}", "[97 98]", "\"ab\"", "bytes"},
      {Value(Array{Value("a"), Value(1.0)}), "array{\"a\", 1}", "[a 1]", "[\"a\" 1]", "array"},
      {Value(m), "map{\"a\": \"x\", \"b\": -1}", "map[a:x b:-1]", "map[\"a\":\"x\" \"b\":-1]", "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sourceForm(c.v), c.source);
    EXPECT_EQ(plainForm(c.v), c.plain);
    EXPECT_EQ(quoted(c.v), c.quotedForm);
    EXPECT_EQ(kindName(c.v), c.kind);
  }
}

TEST(ShortestDecimal, NeverUsesExponent) {
  EXPECT_EQ(shortestDecimal(0.5), "0.5");
  EXPECT_EQ(shortestDecimal(3.0), "3");
  EXPECT_EQ(shortestDecimal(0.1), "0.1");
  EXPECT_EQ(shortestDecimal(1e21), "1000000000000000000000");
  // Trace: the scientific form is "-2.5e-07", with digits "25" and integerDigits -6, hence six
  // zeros after the point.
  EXPECT_EQ(shortestDecimal(-2.5e-7), "-0.00000025");
  EXPECT_EQ(shortestDecimal(0.1f), "0.1");  // single precision, not 0.10000000149011612
  EXPECT_EQ(shortestDecimal(std::numeric_limits<double>::infinity()), "inf");
}

// Big reals are their shortest digits padded with zeros, not the exact binary expansion.
TEST(ShortestDecimal, PadsShortestDigitsWithZeros) {
  // 1.5e300 has shortest digits "15" and exponent 300, so 301 integer digits. Zero of either sign
  // has digits "0" and one integer digit, with the sign taken from the mantissa. The smallest
  // subnormal, 5e-324, has integerDigits -323, so 323 zeros precede the 5.
  const struct {
    double in;
    std::string out;
  } doubles[] = {
      {1.5e300, "15" + std::string(299, '0')},
      {-1.5e300, "-15" + std::string(299, '0')},
      {123456789012345678901.0, "123456789012345680000"},  // exactly ...683968
      {1e23, "1" + std::string(23, '0')},                    // exactly 99999999999999991611392
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {1234.5678, "1234.5678"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1e-7, "0.0000001"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {123.0, "123"},
  };
  for (const auto& c : doubles) EXPECT_EQ(shortestDecimal(c.in), c.out) << c.in;
  EXPECT_EQ(shortestDecimal(std::numeric_limits<float>::max()), "340282350000000000000000000000000000000");
  // 16777217 has no exact float representation and rounds to 16777216 before it is formatted.
  EXPECT_EQ(shortestDecimal(16777217.0f), "16777216");
  EXPECT_EQ(shortestDecimal(1e10f), "10000000000");  // exactly 10000000000 too
  EXPECT_EQ(shortestDecimal(3e10f), "30000000000");  // exactly 30000001024
  EXPECT_EQ(shortestDecimal(-1.25e-3f), "-0.00125");
}

TEST(DateTimeText, OffsetZoneAndFraction) {
  // The instant is built as days since the epoch times 86400 plus the time of day in seconds.
  const std::int64_t t = daysFromCivil(2024, 3, 9) * 86400 + 14 * 3600 + 5 * 60;
  EXPECT_EQ(dateTimeText({t, 0, 0, "UTC"}), "2024-03-09 14:05:00 +0000 UTC");
  EXPECT_EQ(dateTimeText({t, 250'000'000, 0, "UTC"}), "2024-03-09 14:05:00.25 +0000 UTC");
  EXPECT_EQ(dateTimeText({t, 1, 0, "UTC"}), "2024-03-09 14:05:00.000000001 +0000 UTC");
  EXPECT_EQ(dateTimeText({t, 0, 3600, "CET"}), "2024-03-09 15:05:00 +0100 CET");
  // An offset of -19800 seconds moves 14:05 back to 08:35, and the empty zone makes the offset
  // stand in for its name.
  EXPECT_EQ(dateTimeText({t, 0, -(5 * 3600 + 1800), ""}), "2024-03-09 08:35:00 -0530 -0530");
  // One second before the epoch falls on the previous day, not on the epoch's own date.
  EXPECT_EQ(dateTimeText({-1, 0, 0, "UTC"}), "1969-12-31 23:59:59 +0000 UTC");
}

TEST(Format, JoinsHostAndPortWithIpv6InBrackets) {
  EXPECT_EQ(joinHostPort("192.0.2.1", 7000), "192.0.2.1:7000");
  EXPECT_EQ(joinHostPort("::1", 7000), "[::1]:7000");
  // Only the colon is tested, so the suffix after % stays inside the brackets.
  EXPECT_EQ(joinHostPort("fe80::1%eth0", 1), "[fe80::1%eth0]:1");
  EXPECT_EQ(joinHostPort("daemon.local", 65535), "daemon.local:65535");
}

TEST(Calendar, RoundTripsAcrossEras) {
  // Each day count, including the negative ones, must come back unchanged through civilFromDays
  // and then daysFromCivil.
  for (std::int64_t days : {-1000000LL, -719468LL, -1LL, 0LL, 59LL, 10957LL, 2932896LL}) {
    const CivilDate d = civilFromDays(days);
    EXPECT_EQ(daysFromCivil(d.year, d.month, d.day), days);
  }
  EXPECT_EQ(daysFromCivil(2001, 1, 1), 11323);
  // These follow the Gregorian leap rules: 2024 is divisible by 4, 1900 is a century not divisible
  // by 400, and 2000 is divisible by 400.
  EXPECT_EQ(daysInMonth(2024, 2), 29u);
  EXPECT_EQ(daysInMonth(1900, 2), 28u);
  EXPECT_EQ(daysInMonth(2000, 2), 29u);
}

}  // namespace
}  // namespace value
