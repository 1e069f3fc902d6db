/*
 * Tests json::Read on accepted documents, rejected ones and nesting depth. Accepted cases compare
 * the whole Value tree, so they pin that every number becomes a double, that keys end sorted, that
 * the last repeated key wins and that integers past 64 bits round. Rejected cases check only that
 * a failure is returned, not its text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "json/json.h"

namespace json {
namespace {

using value::Array;
using value::Map;
using value::Null;
using value::Value;

TEST(JsonRead, Values) {
  // Each case pairs a text with the Value Read must return; 9007199254740993 is 2^53 + 1, which
  // has no double, so it rounds to 9007199254740992.
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"5", Value(5.0)},
      {" \n\t5 \r\n", Value(5.0)},
      {"-0.25e1", Value(-2.5)},
      {"true", Value(true)},
      {"false", Value(false)},
      {"null", Value(Null{})},
      {"\"a\\u00e9\\n\"", Value("a\xc3\xa9\n")},
      {"[]", Value(Array{})},
      {"{}", Value(Map{})},
      {"[1, \"x\", null, [true]]", Value(Array{1.0, "x", Null{}, Array{true}})},
      {"{\"b\": 2, \"a\": {\"c\": []}}", Value(Map{{"a", Map{{"c", Array{}}}}, {"b", 2.0}})},
      // A repeated key keeps the last value.
      {"{\"k\": 1, \"k\": 2}", Value(Map{{"k", 2.0}})},
      // Integers beyond 64 bits still read, rounded to the nearest real.
      {"123456789012345678901234567890", Value(1.2345678901234568e29)},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-9223372036854775809", Value(-9223372036854775808.0)},
      {"9007199254740993", Value(9007199254740992.0)},
      {"1e-400", Value(0.0)},
  };
  for (const auto& c : cases) {
    auto got = json::Read(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(JsonRead, Failures) {
  // Covers grammar errors, trailing content, numbers out of range such as 1e400, literals JSON
  // lacks and invalid UTF-8 in a string.
  const char* cases[] = {
      "",       " ",          "5 6",      "{} x",       "[1] ]",   "[1,]",  "{\"a\" 1}", "tru",
      "nul",    "01",         "1.",       ".5",         "+1",      "1e400", "-1e400",    "[1",
      "\"abc",  "{\"a\":1,}", "NaN",      "Infinity",   "'a'",     "\"\\x\"", "\"\xff\"", "[] []",
      "\"a\" 1", "true false", "null x",
  };
  for (const char* text : cases) {
    auto got = json::Read(text);
    EXPECT_FALSE(got.has_value()) << "accepted: " << text;
  }
}

TEST(JsonRead, DeepNestingFailsWithoutCrash) {
  // An unclosed run of 100000 brackets must fail without running off the stack.
  std::string deep(100000, '[');
  EXPECT_FALSE(json::Read(deep).has_value());
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // 1000 nested arrays is the deepest Read accepts; one more fails.
  EXPECT_TRUE(json::Read(nested(1000)).has_value());
  EXPECT_FALSE(json::Read(nested(1001)).has_value());
  EXPECT_FALSE(json::Read(nested(200000)).has_value());
}

}  // namespace
}  // namespace json
