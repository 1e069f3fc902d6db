#include "value/integer_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
      {"0_7", 7},      {"1_2_3", 123},  {"-0", 0},
      {"9223372036854775807", std::numeric_limits<std::intptr_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::intptr_t>::min()},
      {"0x7fffffffffffffff", std::numeric_limits<std::intptr_t>::max()},
  };
  for (const auto& c : cases) {
    auto got = readIntegerLiteral(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(IntegerLiteral, Rejected) {
  const char* cases[] = {
      "",      "+",     "-",      "08",     "09",    "1__0",  "_1",    "1_",   " 1",
      "1 ",    "1.0",   "0x",     "0x_",    "0b2",   "0o8",   "1e3",   "abc",  "0xg",
      "++1",   "+-1",   "_",      "0_x1",   "1,000", "١",
      "9223372036854775808", "-9223372036854775809", "0x8000000000000000", "99999999999999999999",
  };
  for (const char* text : cases) EXPECT_FALSE(readIntegerLiteral(text).has_value()) << text;
}

TEST(IntegerLiteral, CastFailures) {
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
