/*
 * Pins the exact text json::Write produces: map keys appear in sorted order, nesting is indented
 * with tabs, keys are followed by ": ", empty containers are written compactly, top-level scalars
 * are written bare, and reals are written as their shortest round-tripping digits. Each test
 * builds value::Value trees, writes them and compares either the whole string or, where writing
 * must fail, the error text. An infinity, a NaN or a date whose shown year falls outside 0 to 9999
 * fails the entire write, even when nested inside an array or map.
 */
#include <gtest/gtest.h>

#include <limits>

#include "json/json.h"

namespace json {
namespace {

using value::Value;

TEST(JsonWriter, DocumentIsExact) {
  value::DateTime utc;
  utc.seconds = 1710000000;
  value::DateTime zoned;
  zoned.seconds = 1710000000;
  zoned.nanoseconds = 120'000'000;
  // Minus five and a half hours: the expected text shows the local time 5:30 behind the UTC one,
  // suffixed -05:30, with 120,000,000 ns written as .12 once trailing zeros are cut.
  zoned.offsetSeconds = -(5 * 3600 + 30 * 60);
  zoned.zone = "";
  value::Map m{
      {"text", "a<b>c&d\"e\\f\ng\r\th\x01i\x7f \xff \xe2\x80\xa8\xe2\x80\xa9 \xc3\xa9"},
      {"signed", std::int64_t{-500}},
      {"unsigned", std::numeric_limits<std::uint64_t>::max()},
      {"native", value::NativeInt{3}},
      {"reals", value::Array{1.5, 1e20, 1e21, 1e-6, 1e-7, 123456789.0, 0.0, -2.5e-300, value::Real32{0.1f}}},
      {"flags", value::Array{true, false, value::Null{}}},
      {"dates", value::Array{utc, zoned}},
      {"data", value::Bytes{std::string("\0\xff" "ab", 4)}},
      {"empty", value::Map{{"array", value::Array{}}, {"map", value::Map{}}, {"text", ""}}},
  };
  auto json = json::Write(m);
  // On failure the error text is printed before the test stops.
  ASSERT_TRUE(json) << json.error().text();
  // 1e20 stays in plain digits but 1e21 switches to exponent form, and 1e-6 is plain but 1e-7 is
  // not; the Real32 0.1f comes out as 0.1, its own shortest digits rather than the double's.
  EXPECT_EQ(*json,
            "{\n"
            "\t\"data\": \"AP9hYg==\",\n"
            "\t\"dates\": [\n"
            "\t\t\"2024-03-09T16:00:00Z\",\n"
            "\t\t\"2024-03-09T10:30:00.12-05:30\"\n"
            "\t],\n"
            "\t\"empty\": {\n"
            "\t\t\"array\": [],\n"
            "\t\t\"map\": {},\n"
            "\t\t\"text\": \"\"\n"
            "\t},\n"
            "\t\"flags\": [\n"
            "\t\ttrue,\n"
            "\t\tfalse,\n"
            "\t\tnull\n"
            "\t],\n"
            "\t\"native\": 3,\n"
            "\t\"reals\": [\n"
            "\t\t1.5,\n"
            "\t\t100000000000000000000,\n"
            "\t\t1e+21,\n"
            "\t\t0.000001,\n"
            "\t\t1e-7,\n"
            "\t\t123456789,\n"
            "\t\t0,\n"
            "\t\t-2.5e-300,\n"
            "\t\t0.1\n"
            "\t],\n"
            "\t\"signed\": -500,\n"
            "\t\"text\": \"a\\u003cb\\u003ec\\u0026d\\\"e\\\\f\\ng\\r\\th\\u0001i\x7f \\ufffd \\u2028\\u2029 \xc3\xa9\",\n"
            "\t\"unsigned\": 18446744073709551615\n"
            "}");
}

TEST(JsonWriter, ScalarsAlone) {
  struct Case {
    Value v;
    std::string json;
  };
  // A lone string is escaped just as it is inside a map, and empty Bytes write as an empty string.
  std::vector<Case> cases = {
      {"5.10.0", "\"5.10.0\""},
      {"a<b", "\"a\\u003cb\""},
      {value::Map{}, "{}"},
      {value::Array{}, "[]"},
      {value::Null{}, "null"},
      {value::Bytes{}, "\"\""},
  };
  for (auto& c : cases) {
    auto json = json::Write(c.v);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, c.json);
  }
}

// The shortest digits that read back at the real's own precision, padded with zeros in plain
// form: never the binary value's expansion.
TEST(JsonWriter, RealsAreTheirShortestDigits) {
  // 16777217.0f cannot be held as a float and is written 16777216, 9007199254740993.0 rounds to
  // 2^53, 0.1 + 0.2 needs seventeen digits to read back, and -0.0 keeps its sign.
  const struct {
    Value v;
    std::string json;
  } cases[] = {
      {1.2345678901234568e20, "123456789012345680000"},
      {-1.2345678901234568e20, "-123456789012345680000"},
      {value::Real32{3e10f}, "30000000000"},
      {value::Real32{1e20f}, "100000000000000000000"},
      {value::Real32{16777217.0f}, "16777216"},
      {value::Real32{0.3f}, "0.3"},
      {9007199254740993.0, "9007199254740992"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5e300, "1.5e+300"},
      {value::Real32{1.5e-7f}, "1.5e-7"},
      {5e-324, "5e-324"},
      {999999999999999900000.0, "999999999999999900000"},
      {-0.0, "-0"},
  };
  for (const auto& c : cases) {
    auto json = json::Write(c.v);
    ASSERT_TRUE(json) << c.json;
    EXPECT_EQ(*json, c.json);
  }
}

// The error names the offending value with its sign, and a bad value nested in an array or map
// fails the whole write just as a top-level one does.
TEST(JsonWriter, InfinityAndNanFail) {
  struct Case {
    Value v;
    std::string error;
  };
  std::vector<Case> cases = {
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {value::Array{-std::numeric_limits<double>::infinity()}, "json: unsupported value: -Inf"},
      {value::Map{{"x", value::Real32{std::numeric_limits<float>::quiet_NaN()}}}, "json: unsupported value: NaN"},
  };
  for (auto& c : cases) {
    auto json = json::Write(c.v);
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error().text(), c.error);
  }
}

TEST(JsonWriter, DatesOutsideFourDigitYearsFail) {
  // The year is the one shown, at the date's own offset.
  struct Case {
    std::int64_t seconds;
    std::int32_t offset;
    const char* text;  // nullptr: refused
  } cases[] = {
      {-62167219200, 0, "\"0000-01-01T00:00:00Z\""},
      {253402300799, 0, "\"9999-12-31T23:59:59Z\""},
      {253402297200, -3600, "\"9999-12-31T22:00:00-01:00\""},
      {-62167219201, 0, nullptr},
      {253402300800, 0, nullptr},
      {253402297200, 3600, nullptr},
      {std::numeric_limits<std::int64_t>::min(), -1, nullptr},
  };
  // 253402297200 is 23:00 UTC on the last day of year 9999: at -01:00 it shows 22:00 and is
  // accepted, while at +01:00 it shows midnight of year 10000 and is refused.
  for (const auto& c : cases) {
    value::DateTime d;
    d.seconds = c.seconds;
    d.offsetSeconds = c.offset;
    auto text = json::Write(d);
    if (c.text != nullptr) {
      ASSERT_TRUE(text) << c.text;
      EXPECT_EQ(*text, c.text);
    } else {
      ASSERT_FALSE(text) << c.seconds << ": " << *text;
      EXPECT_EQ(text.error().text(), "json: date year outside of range [0,9999]");
    }
  }
}

}  // namespace
}  // namespace json
