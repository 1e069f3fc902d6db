/*
 * Tests the literal parser on accepted and rejected spellings and at the edges of intptr_t, whose
 * width depends on the machine. Also checks that castToInt fails with the shared message for each
 * kind or value it cannot convert.
 */
#include "value/integer_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace value {
namespace {

TEST(IntegerLiteral, Accepted) {
  struct Case {
    const char* text;
    std::intptr_t want;
  } cases[] = {
      {"0", 0},        {"42", 42},      {"+7", 7},         {"-12", -12},       {"0x1F", 31},
      {"0X1f", 31},    {"-0b101", -5},  {"0B11", 3},       {"0o17", 15},       {"0O17", 15},
      {"017", 15},     {"010", 8},      {"00", 0},         {"1_000", 1000},    {"0x_ff", 255},
      {"0_7", 7},      {"1_2_3", 123},  {"-0", 0},         {"2147483647", 2147483647},
  };
  for (const auto& c : cases) {
    auto got = readIntegerLiteral(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// The native integer's range is the machine word's: 64 bits, or 32 on a 32-bit machine.
TEST(IntegerLiteral, NativeRange) {
  using Native = std::numeric_limits<std::intptr_t>;
  constexpr bool wide = sizeof(std::intptr_t) == 8;
  // pastMax is one past the maximum, and "-" followed by pastMax + 1 is one below the minimum, so
  // both must fail at either word size.
  const std::uint64_t pastMax = std::uint64_t(Native::max()) + 1;
  EXPECT_EQ(readIntegerLiteral(std::to_string(Native::max())), Native::max());
  EXPECT_EQ(readIntegerLiteral(std::to_string(Native::min())), Native::min());
  EXPECT_EQ(readIntegerLiteral(wide ? "0x7fffffffffffffff" : "0x7fffffff"), Native::max());
  EXPECT_FALSE(readIntegerLiteral(std::to_string(pastMax)).has_value());
  EXPECT_FALSE(readIntegerLiteral("-" + std::to_string(pastMax + 1)).has_value());
  EXPECT_FALSE(readIntegerLiteral(wide ? "0x8000000000000000" : "0x80000000").has_value());
  // 2^31 parses only where intptr_t is 64 bits.
  EXPECT_EQ(readIntegerLiteral("2147483648").has_value(), wide);
}

TEST(IntegerLiteral, Rejected) {
  // Covers empty bodies, stray signs, misplaced underscores, digits outside their base,
  // surrounding spaces, reals and non-ASCII text. The last row overflows 64 bits and so fails on a
  // 32-bit machine too.
  const char* cases[] = {
      "",      "+",     "-",      "08",     "09",    "1__0",  "_1",    "1_",   " 1",
      "1 ",    "1.0",   "0x",     "0x_",    "0b2",   "0o8",   "1e3",   "abc",  "0xg",
      "++1",   "+-1",   "_",      "0_x1",   "1,000", "١",
      "9223372036854775808", "-9223372036854775809", "0x8000000000000000", "99999999999999999999",
  };
  for (const char* text : cases) EXPECT_FALSE(readIntegerLiteral(text).has_value()) << text;
}

TEST(IntegerLiteral, CastFailures) {
  // Covers kinds with no integer reading, plus reals out of range or NaN. Only the message's start
  // and end are checked, since its middle is the value's sourceForm.
  for (const Value& v : {Value("x"), Value(Bytes{"b"}), Value(Array{}), Value(Map{}), Value(DateTime{}),
                         Value(1e300), Value(std::nan(""))}) {
    auto r = castToInt(v);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().text().starts_with("unable to cast ")) << r.error().text();
    EXPECT_TRUE(r.error().text().ends_with(" to int")) << r.error().text();
  }
}

}  // namespace
}  // namespace value
