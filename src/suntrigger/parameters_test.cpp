/*
 * Tests for decodeParameters: which keys and spellings are read, which defaults stay, how the
 * 32-bit members take numbers, and which inputs are refused. Messages are checked exactly where
 * they are fixed.
 */
#include "suntrigger/parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace suntrigger {
namespace {

TEST(Parameters, ReadsMembersRegardlessOfLetterCase) {
  auto p = decodeParameters(
      R"({"AT":"sunset","Long":-70.5,"lAt":-33.25,"ELEV":120,"Time":"2024-06-01T00:00:00Z","OFFSET":-90,"limit":1,"other":[1,{"x":null}]})");
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->at, At::Sunset);
  EXPECT_EQ(p->longitude, -70.5);
  EXPECT_EQ(p->latitude, -33.25);
  EXPECT_EQ(p->elevation, 120);
  ASSERT_TRUE(p->time);
  EXPECT_EQ(p->time->seconds, 1717200000);
  EXPECT_EQ(p->offset, -90);
  EXPECT_EQ(p->limit, 1);
}

TEST(Parameters, DefaultsForNullAbsentAndEscapedMembers) {
  // Null, empty objects and all-null members must all leave every default in place.
  for (const char* json : {"null", "{}", " {} ", R"({"at":null,"long":null,"lat":null,"elev":null,"time":null,"offset":null,"limit":null})"}) {
    auto p = decodeParameters(json);
    ASSERT_TRUE(p) << json;
    EXPECT_EQ(p->at, At::AstronomicalDawn);
    EXPECT_EQ(p->longitude, 0);
    EXPECT_FALSE(p->time);
    EXPECT_EQ(p->offset, 0);
    EXPECT_EQ(p->limit, 0);
  }
  // Names and values are read after unescaping; the long s is a case form of "s".
  auto p = decodeParameters(R"({"\u0061t":"sun\u0072ise","off\u017fet":7,"oFfſET":8})");
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->at, At::Sunrise);
  EXPECT_EQ(p->offset, 8);
  // A null after a value leaves the value; the last of repeated keys counts.
  p = decodeParameters(R"({"lat":10,"LAT":null,"limit":1,"Limit":2})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->latitude, 10);
  EXPECT_EQ(p->limit, 2);
}

TEST(Parameters, WholeNumbersFor32BitMembers) {
  const struct {
    const char* json;
    std::int32_t offset;
  } good[] = {
      {R"({"offset":2147483647})", INT32_MAX}, {R"({"offset":-2147483648})", INT32_MIN},
      {R"({"offset":3.0})", 3},              {R"({"offset":-1e3})", -1000},
      {R"({"offset":-0})", 0},
  };
  for (const auto& c : good) {
    auto p = decodeParameters(c.json);
    ASSERT_TRUE(p) << c.json << ": " << p.error().text();
    EXPECT_EQ(p->offset, c.offset) << c.json;
  }
}

TEST(Parameters, RefusesWrongInput) {
  const struct {
    std::string json;
    const char* message;  // the whole message, or empty where only the failure matters
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"{", ""},
      {R"({"at":"sunrise"} x)", ""},
      {"[]", ""},
      {"3", ""},
      {R"("sunrise")", ""},
      {R"({"at":3})", R"(cannot read "at": number given, string expected)"},
      {R"({"at":"Sunrise"})", "[At] unknown string value:Sunrise"},
      {R"({"at":" dusk"})", "[At] unknown string value: dusk"},
      {R"({"at":""})", "[At] unknown string value:"},
      {R"({"at":["sunrise"]})", ""},
      {R"({"long":"10"})", R"(cannot read "long": string given, number expected)"},
      {R"({"lat":true})", ""},
      {R"({"elev":{}})", ""},
      {R"({"time":12})", ""},
      {R"({"time":"yesterday"})", ""},
      {R"({"time":"2024-06-01T00:00:00"})", ""},
      {R"({"offset":2147483648})", R"(cannot read "offset": not a whole number of 32 bits)"},
      {R"({"offset":-2147483649})", ""},
      {R"({"offset":1.5})", ""},
      {R"({"limit":18446744073709551615})", ""},
      {R"({"limit":"1"})", ""},
      {R"({"limit":false})", ""},
      {R"({"lat":1e400})", ""},
      {R"({"lat":100000000000000000000000})", ""},
      {"{\"at\":\"sunrise\xff\"}", ""},
      {"{\"x\xc3\":1}", ""},
      {std::string(5000, '[') + std::string(5000, ']'), ""},
      {"{\"x\":" + std::string(3000, '[') + std::string(3000, ']') + "}", ""},
  };
  for (const auto& c : cases) {
    auto p = decodeParameters(c.json);
    ASSERT_FALSE(p) << c.json.substr(0, 60);
    EXPECT_FALSE(p.error().text().empty());
    // An empty message means only the failure is checked, but every failure must still carry some
    // text.
    if (*c.message) {
      EXPECT_EQ(p.error().text(), c.message);
    }
  }
}

}  // namespace
}  // namespace suntrigger
