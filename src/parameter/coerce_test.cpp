#include "parameter/coerce.h"

#include <gtest/gtest.h>

#include "value/format.h"
#include "value/integer_literal.h"

#include <cmath>
#include <limits>

#include "value/local_zone_for_test.h"

namespace parameter {
namespace {

using value::Array;
using value::Bytes;
using value::LocalZone;
using value::DateTime;
using value::Map;
using value::NativeInt;
using value::Null;
using value::Real32;
using value::Value;

struct Expect {
  std::optional<Value> value;
  std::string error;
};
Expect ok(Value v) { return {std::move(v), ""}; }
Expect err(std::string text) { return {std::nullopt, std::move(text)}; }

void check(std::string_view type, const Value& in, const Expect& want, const std::string& label) {
  auto got = CoerceTo(type, in);
  if (want.value) {
    ASSERT_TRUE(got.has_value()) << label << " to " << type << ": " << got.error().text();
    EXPECT_EQ(*got, *want.value) << label << " to " << type;
  } else {
    ASSERT_FALSE(got.has_value()) << label << " to " << type;
    EXPECT_EQ(got.error().text(), want.error) << label << " to " << type;
  }
}

const DateTime sampleDate{1709993100, 250000000, 0, "UTC"};  // 2024-03-09 14:05:00.25 UTC

// Every kind of incoming value against every type, text excepted (its readers have own tables).
TEST(CoerceTo, EveryCell) {
  LocalZone zone("UTC");
  struct Row {
    const char* label;
    Value in;
    Expect string, boolean, integer, real, date;
  } rows[] = {
      {"no value", Value(Null{}), ok(""), ok(false), ok(NativeInt{0}),
       err("unable to cast <nil> of type nil to float64"), err("unable to cast <nil> of type nil to Time")},
      {"true", Value(true), ok("true"), ok(true), ok(NativeInt{1}), ok(1.0),
       err("unable to cast true of type bool to Time")},
      {"false", Value(false), ok("false"), ok(false), ok(NativeInt{0}), ok(0.0),
       err("unable to cast false of type bool to Time")},
      {"int64", Value(std::int64_t{-5}), ok("-5"), err("unable to cast -5 of type int64 to bool"),
       ok(NativeInt{-5}), ok(-5.0), ok(DateTime{-5, 0, 0, "UTC"})},
      {"uint64", Value(std::uint64_t{18446744073709551615u}), ok("18446744073709551615"),
       err("unable to cast 18446744073709551615 of type uint64 to bool"),
       err("unable to cast 18446744073709551615 of type uint64 to int"),
       ok(18446744073709551615.0), err("unable to cast 18446744073709551615 of type uint64 to Time")},
      {"native", Value(NativeInt{1709993100}), ok("1709993100"),
       err("unable to cast 1709993100 of type int to bool"), ok(NativeInt{1709993100}), ok(1709993100.0),
       ok(DateTime{1709993100, 0, 0, "UTC"})},
      {"real", Value(-2.75), ok("-2.75"), err("unable to cast -2.75 of type float64 to bool"),
       ok(NativeInt{-2}), ok(-2.75), err("unable to cast -2.75 of type float64 to Time")},
      {"real32", Value(Real32{0.1f}), ok("0.1"), err("unable to cast 0.1 of type float32 to bool"),
       ok(NativeInt{0}), ok(double(0.1f)), err("unable to cast 0.1 of type float32 to Time")},
      {"date", Value(sampleDate), ok("2024-03-09 14:05:00.25 +0000 UTC"),
       err("unable to cast date(\"2024-03-09 14:05:00.25 +0000 UTC\") of type date to bool"),
       err("unable to cast date(\"2024-03-09 14:05:00.25 +0000 UTC\") of type date to int"),
       err("unable to cast date(\"2024-03-09 14:05:00.25 +0000 UTC\") of type date to float64"), ok(sampleDate)},
      {"bytes", Value(Bytes{"a\x01"}), ok("a\x01"), err("unable to cast bytes{0x61, 0x01} of type bytes to bool"),
       err("unable to cast bytes{0x61, 0x01} of type bytes to int"),
       err("unable to cast bytes{0x61, 0x01} of type bytes to float64"),
       err("unable to cast bytes{0x61, 0x01} of type bytes to Time")},
      {"array", Value(Array{1.0, "x"}), err("unable to cast array{1, \"x\"} of type array to string"),
       err("unable to cast array{1, \"x\"} of type array to bool"),
       err("unable to cast array{1, \"x\"} of type array to int"),
       err("unable to cast array{1, \"x\"} of type array to float64"),
       err("unable to cast array{1, \"x\"} of type array to Time")},
      {"map", Value(Map{{"k", true}}), err("unable to cast map{\"k\": true} of type map to string"),
       err("unable to cast map{\"k\": true} of type map to bool"),
       err("unable to cast map{\"k\": true} of type map to int"),
       err("unable to cast map{\"k\": true} of type map to float64"),
       err("unable to cast map{\"k\": true} of type map to Time")},
  };
  for (const auto& r : rows) {
    check("string", r.in, r.string, r.label);
    check("boolean", r.in, r.boolean, r.label);
    check("integer", r.in, r.integer, r.label);
    check("real", r.in, r.real, r.label);
    check("date", r.in, r.date, r.label);
  }
}

TEST(CoerceTo, Texts) {
  LocalZone zone("UTC");
  struct Case {
    const char* type;
    const char* text;
    Expect want;
  } cases[] = {
      {"string", "as typed", ok("as typed")},
      {"boolean", "T", ok(true)},
      {"boolean", "1", ok(true)},
      {"boolean", "False", ok(false)},
      {"boolean", "yes", err("invalid boolean syntax: \"yes\"")},
      {"integer", "0x1F", ok(NativeInt{31})},
      {"integer", "-0b101", ok(NativeInt{-5})},
      {"integer", "0o17", ok(NativeInt{15})},
      {"integer", "017", ok(NativeInt{15})},
      {"integer", "1_000", ok(NativeInt{1000})},
      {"integer", "09", err("unable to cast \"09\" of type string to int")},
      {"integer", "1.0", err("unable to cast \"1.0\" of type string to int")},
      {"integer", "42\n", err("unable to cast \"42\\n\" of type string to int")},
      {"real", "2.5e1", ok(25.0)},
      {"real", "x", err("unable to cast \"x\" of type string to float64")},
      {"real", "1e400", err("unable to cast \"1e400\" of type string to float64")},
      {"date", "2024-03-09", ok(DateTime{1709942400, 0, 0, "UTC"})},
      {"date", "2024-02-30", err("unable to parse date: 2024-02-30")},
      {"date", "09 Mar 2024 14:05", err("unable to parse date: 09 Mar 2024 14:05")},
  };
  for (const auto& c : cases) check(c.type, Value(c.text), c.want, c.text);
}

TEST(CoerceTo, Reals) {
  struct Case {
    Value in;
    std::string string;
    std::optional<std::intptr_t> integer;
  } cases[] = {
      {Value(0.5), "0.5", 0},        {Value(3.0), "3", 3},          {Value(0.1), "0.1", 0},
      {Value(-0.9), "-0.9", 0},      {Value(1e21), "1000000000000000000000", std::nullopt},
      {Value(Real32{16777216.0f}), "16777216", 16777216},
      // Big reals: the shortest digits padded with zeros, never the exact binary expansion.
      {Value(1.5e300), "15" + std::string(299, '0'), std::nullopt},
      {Value(Real32{3.40282347e38f}), "340282350000000000000000000000000000000", std::nullopt},
      {Value(Real32{-1.25e-3f}), "-0.00125", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoerceTo("string", c.in), Value(c.string)) << c.string;
    if (c.integer) {
      EXPECT_EQ(CoerceTo("integer", c.in), Value(NativeInt{*c.integer})) << c.string;
    }
  }
  // A real with no integer value fails instead of giving an arbitrary one. The native range
  // is the machine word's: one past its maximum is 2^63 on 64 bits, 2^31 on 32.
  constexpr std::intptr_t nativeMin = std::numeric_limits<std::intptr_t>::min();
  const double pastMax = -static_cast<double>(nativeMin);
  for (double d : {1e19, -1e19, 9223372036854775808.0, pastMax, double(NAN), double(INFINITY)}) {
    auto got = CoerceTo("integer", Value(d));
    ASSERT_FALSE(got.has_value()) << d;
    EXPECT_TRUE(got.error().text().ends_with("of type float64 to int")) << got.error().text();
  }
  EXPECT_EQ(CoerceTo("integer", Value(static_cast<double>(nativeMin))), Value(NativeInt{nativeMin}));
  if constexpr (sizeof(std::intptr_t) == 8) {
    EXPECT_EQ(CoerceTo("integer", Value(-1e19 / 10)),
              Value(NativeInt{static_cast<std::intptr_t>(std::int64_t{-1000000000000000000})}));
  } else {
    EXPECT_FALSE(CoerceTo("integer", Value(-1e19 / 10)).has_value());
  }
}

// Integers keep the machine word's width, 64 or 32 bits, whichever runs this; one outside it
// fails as a text does, instead of keeping its low bits.
TEST(CoerceTo, IntegersFitTheMachineWord) {
  static_assert(sizeof(std::intptr_t) == 8 || sizeof(std::intptr_t) == 4);
  constexpr bool wide = sizeof(std::intptr_t) == 8;
  struct Case {
    Value in;
    bool fits64, fits32;
  } cases[] = {
      {Value(std::int64_t{2147483647}), true, true},
      {Value(std::int64_t{-2147483648}), true, true},
      {Value(std::uint64_t{2147483648u}), true, false},  // one past the 32-bit range
      {Value(std::int64_t{-2147483649}), true, false},
      {Value(std::int64_t{5000000000}), true, false},
      {Value(std::int64_t{9223372036854775807}), true, false},
      {Value(std::numeric_limits<std::int64_t>::min()), true, false},
      {Value(std::uint64_t{9223372036854775807u}), true, false},
      {Value(std::uint64_t{9223372036854775808u}), false, false},  // one past the 64-bit range
      {Value(std::uint64_t{18446744073709551615u}), false, false},
  };
  for (const auto& c : cases) {
    const std::string label = value::plainForm(c.in) + " of type " + std::string(value::kindName(c.in));
    if (wide ? c.fits64 : c.fits32) {
      const auto* i = c.in.get<std::int64_t>();
      const std::int64_t n = i ? *i : static_cast<std::int64_t>(*c.in.get<std::uint64_t>());
      check("integer", c.in, ok(NativeInt{static_cast<std::intptr_t>(n)}), label);
    } else {
      check("integer", c.in, err("unable to cast " + label + " to int"), label);
    }
  }
}

TEST(CoerceTo, Extremes) {
  LocalZone zone("UTC");
  // The ends of the dates a binary property list carries: 10^17 seconds either side of 2001.
  for (std::int64_t i : {std::int64_t{978307200 + 100'000'000'000'000'000}, std::int64_t{978307200 - 100'000'000'000'000'000},
                         std::int64_t{-62167219200}, std::int64_t{253402300799}}) {
    auto date = CoerceTo("date", Value(i));
    ASSERT_TRUE(date.has_value()) << i;
    EXPECT_EQ(date->get<DateTime>()->seconds, i);
    EXPECT_TRUE(CoerceTo("string", *date).has_value()) << i;
  }
  // Beyond them a count of seconds is no date: it fails instead of wrapping into another one.
  const Value beyond[] = {Value(std::numeric_limits<std::int64_t>::max()),
                          Value(std::numeric_limits<std::int64_t>::min()),
                          Value(std::int64_t{978307200 + 100'000'000'000'000'100}),
                          Value(std::uint64_t{9223372036854775808u}),
                          Value(std::uint64_t{18446744073709551615u})};
  for (const Value& v : beyond) {
    auto date = CoerceTo("date", v);
    ASSERT_FALSE(date.has_value()) << value::plainForm(v);
    EXPECT_EQ(date.error().text(), "unable to cast " + value::plainForm(v) + " of type " +
                                       std::string(value::kindName(v)) + " to Time");
  }
  EXPECT_EQ(CoerceTo("string", Value(std::int64_t{253402300799})), Value("253402300799"));
  EXPECT_EQ(CoerceTo("string", CoerceTo("date", Value(std::int64_t{0})).value()),
            Value("1970-01-01 00:00:00 +0000 UTC"));
  for (double d : {double(NAN), double(INFINITY), -double(INFINITY), 1e308, 5e-324})
    EXPECT_TRUE(CoerceTo("string", Value(d)).has_value()) << d;
}

TEST(CoerceTo, IntegerToDateIsLocal) {
  LocalZone zone("Europe/Berlin");
  EXPECT_EQ(CoerceTo("date", Value(std::int64_t{1709993100})), Value(DateTime{1709993100, 0, 3600, "CET"}));
  EXPECT_EQ(CoerceTo("date", Value(std::int64_t{1720526700})), Value(DateTime{1720526700, 0, 7200, "CEST"}));
  // Past the years a 32-bit time_t holds, both ways.
  EXPECT_EQ(CoerceTo("date", Value(std::int64_t{4118119200})), Value(DateTime{4118119200, 0, 7200, "CEST"}));
  EXPECT_EQ(CoerceTo("date", Value(std::int64_t{-5364619200})), Value(DateTime{-5364619200, 0, 3208, "LMT"}));
}

TEST(CoerceTo, UnsupportedTypes) {
  for (const char* type : {"", "String", "INTEGER", "int", "float", "b:integer", "bool"}) {
    auto got = CoerceTo(type, Value("1"));
    ASSERT_FALSE(got.has_value()) << type;
    EXPECT_EQ(got.error().text(), std::string("unsupported coercion ") + type);
  }
}

TEST(CoerceForKey, Keys) {
  struct Case {
    const char* key;
    Value in;
    std::optional<std::pair<std::string, Value>> want;
    const char* error;
  } cases[] = {
      {"plain", Value("x"), std::pair{std::string("plain"), Value("x")}, ""},
      {"plain", Value(2.0), std::pair{std::string("plain"), Value(2.0)}, ""},
      {"enabled:boolean", Value("true"), std::pair{std::string("enabled"), Value(true)}, ""},
      {":integer", Value("5"), std::pair{std::string(""), Value(NativeInt{5})}, ""},
      {"n:integer", Value(5.0), std::pair{std::string("n"), Value(NativeInt{5})}, ""},
      {"a:b:integer", Value("5"), std::nullopt, "unsupported coercion b:integer"},
      {"a:", Value("5"), std::nullopt, "unsupported coercion "},
      {"n:boolean", Value(5.0), std::nullopt, "unable to cast 5 of type float64 to bool"},
      {"n:date", Value(5.0), std::nullopt, "unable to cast 5 of type float64 to Time"},
      {"count:integer", Value("42\n"), std::nullopt, "unable to cast \"42\\n\" of type string to int"},
  };
  for (const auto& c : cases) {
    auto got = CoerceForKey(c.key, c.in);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.key << ": " << got.error().text();
      EXPECT_EQ(*got, *c.want) << c.key;
    } else {
      ASSERT_FALSE(got.has_value()) << c.key;
      EXPECT_EQ(got.error().text(), c.error) << c.key;
    }
  }
}

TEST(ToInt, SharedWithStatuses) {
  EXPECT_EQ(value::castToInt(Value(Null{})), 0);
  EXPECT_EQ(value::castToInt(Value(std::int64_t{-500})), -500);
  EXPECT_EQ(value::castToInt(Value(std::uint64_t{500})), 500);
  EXPECT_EQ(value::castToInt(Value(-500.9)), -500);
  EXPECT_EQ(value::castToInt(Value(true)), 1);
  EXPECT_EQ(value::castToInt(Value("-0x1f4")), -500);
  auto bad = value::castToInt(Value("ok"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "unable to cast \"ok\" of type string to int");
}

}  // namespace
}  // namespace parameter
