#include "value/integer_literal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace value {
namespace {

TEST(IntegerLiteral, Table) {
  const struct {
    std::string_view text;
    std::optional<std::intptr_t> want;
  } cases[] = {
      {"0", 0},        {"-0", 0},       {"+7", 7},       {"42", 42},         {"0x10", 16},
      {"0X1f", 31},    {"0o17", 15},    {"017", 15},     {"0b101", 5},       {"1_000", 1000},
      {"0x_ff", 255},  {"0_1", 1},      {"-500", -500},  {"9223372036854775807", INTPTR_MAX},
      {"-9223372036854775808", INTPTR_MIN},
      {"", {}},        {"-", {}},       {"0x", {}},      {"08", {}},         {"1.0", {}},
      {" 1", {}},      {"1 ", {}},      {"_1", {}},      {"1_", {}},         {"1__0", {}},
      {"9223372036854775808", {}},      {"0b2", {}},     {"abc", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(readIntegerLiteral(c.text), c.want) << c.text;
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
