/*
 * Runs table tests for readReal and readBoolean. Each list of cases goes through the reader, with
 * the input text streamed into every assertion so a failing row names itself.
 */
#include "parameter/literals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parameter {
namespace {

// Doubles are compared exactly. This holds because each wanted value is written as the same
// decimal literal the reader rounds to nearest, and "1e-400" underflows to exactly 0.
TEST(ReadReal, Accepted) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"0", 0},          {"1", 1},          {"-2.5", -2.5},     {"+.5", 0.5},         {"5.", 5},
      {"1e3", 1000},     {"1E-2", 0.01},    {"2.5e+1", 25},     {"1_000.5", 1000.5},  {"0x1p-2", 0.25},
      {"0X1.8P1", 3},    {"0x.8p1", 1},     {"0x_1p0", 1},      {"-0x10p0", -16},     {"1e-400", 0},
      {"0.1", 0.1},      {"1e1_0", 1e10},   {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    auto got = readReal(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // Infinities are checked only for kind and sign, with the sign taken from the first character of
  // the text.
  const char* infinities[] = {"inf", "+Inf", "INFINITY", "-infinity", "-iNf"};
  for (const char* text : infinities) {
    auto got = readReal(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_TRUE(std::isinf(*got)) << text;
    EXPECT_EQ(*got < 0, text[0] == '-') << text;
  }
  // NaN never equals itself, so isnan is checked instead of EXPECT_EQ.
  for (const char* text : {"nan", "NaN", "NAN"}) {
    auto got = readReal(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_TRUE(std::isnan(*got)) << text;
  }
}

TEST(ReadReal, Rejected) {
  // The rows cover grammar ("0x1" with no exponent, "1e+"), underscore placement, surrounding
  // spaces, signed nan, and overflow of either sign.
  const char* cases[] = {
      "",     ".",      "+",     "e5",    "1e",    "1e+",   "0x1",   "0x1.8", "0xp1",  "1_",
      "_1",   "1__0",   "1_.5",  "1._5",  "1e_5",  " 1",    "1 ",    "+nan",  "-nan",  "infx",
      "in",   "1.5.2",  "0x1p",  "1e400", "-1e400", "0x1p99999", "abc", "1,5",  "++1",  "1f",
  };
  for (const char* text : cases) EXPECT_FALSE(readReal(text).has_value()) << text;
}

TEST(ReadBoolean, Table) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(readBoolean(text), true) << text;
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(readBoolean(text), false) << text;
  // The error must quote the exact input, so the empty text reports as "invalid boolean syntax:
  // \"\"".
  for (const char* text : {"yes", "no", "tRUE", "", " true", "true ", "2", "y"}) {
    auto got = readBoolean(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error().text(), std::string("invalid boolean syntax: \"") + text + "\"");
  }
}

}  // namespace
}  // namespace parameter
