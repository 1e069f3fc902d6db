/*
 * Tests NewResponse and Status::String. They cover the name of each known code, how each value
 * kind becomes a status code, that result and detail are kept, and the error prefix that each
 * malformed shape yields. Each table-driven test walks its cases and streams the failing code or
 * message.
 */
#include "api/response.h"

#include <gtest/gtest.h>

namespace api {
namespace {

using value::Map;
using value::Value;

TEST(Response, StatusNames) {
  const struct {
    std::intptr_t code;
    std::string_view name;
  } cases[] = {{0, "Success"},
               {-400, "Request Failed"},
               {-401, "Badly Formed Request"},
               {-402, "Unknown Object"},
               {-403, "Unknown Element"},
               {-404, "Missing Parameter"},
               {-405, "Invalid Parameter"},
               {-500, "Authentication Required"},
               {-501, "Write Denied"},
               {-502, "Read Denied"},
               {-1000, "Invalid Response"},
               {200, "Unknown"},
               {-999, "Unknown"}};
  // The streamed code names the failing case in the failure message.
  for (const auto& c : cases) EXPECT_EQ(Status{c.code}.String(), c.name) << c.code;
}

// The kinds the integer cast accepts: hex strings, binary strings with underscores and
// leading-zero octal ("017" gives 15). Floats are truncated toward zero (-500.7 gives -500),
// booleans become 1 and 0, Null becomes 0, and an unsigned all-ones value wraps to -1.
TEST(Response, StatusKinds) {
  const struct {
    Value status;
    std::intptr_t code;
  } cases[] = {{Value(std::uint64_t{0}), 0},
               {Value(std::int64_t{-500}), -500},
               {Value(value::NativeInt{-402}), -402},
               {Value("0x10"), 16},
               {Value("-500"), -500},
               {Value("0b1_01"), 5},
               {Value("017"), 15},
               {Value(2.9), 2},
               {Value(-500.7), -500},
               {Value(value::Real32{3.5f}), 3},
               {Value(true), 1},
               {Value(false), 0},
               {Value(value::Null{}), 0},
               {Value(std::uint64_t{0xffffffffffffffffu}), -1}};
  for (const auto& c : cases) {
    auto r = NewResponse(Value(Map{{"status", c.status}}));
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->Status.code, c.code);
    // With only a status present, the reply has a Null result and no detail.
    EXPECT_TRUE(r->Response.isNull());
    EXPECT_FALSE(r->Detail.has_value());
  }
}

// All three keys present: the status equals the named constant, and result and detail come through
// unchanged.
TEST(Response, ResultAndDetailKept) {
  auto r = NewResponse(Value(Map{{"status", Value(std::int64_t{-500})},
                                 {"response", Value("5.10.0")},
                                 {"detail", Value(Map{{"why", Value("x")}})}}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Status, StatusAuthenticationRequired);
  EXPECT_EQ(r->Response, Value("5.10.0"));
  ASSERT_TRUE(r->Detail.has_value());
  EXPECT_EQ(r->Detail->at("why"), Value("x"));
}

// Only prefixes are compared, because the tails hold the contents as value::quoted or kindName
// render them.
TEST(Response, ShapeErrors) {
  const struct {
    Value contents;
    std::string prefix;
  } cases[] = {
      {Value(value::Array{}), "unexpected type at root: "},
      {Value("text"), "unexpected type at root: \"text\""},
      {Value(value::Null{}), "unexpected type at root: "},
      {Value(Map{{"response", Value("x")}}), "missing required status: "},
      {Value(Map{{"status", Value("1.0")}}), "unexpected type for status '"},
      {Value(Map{{"status", Value(value::DateTime{})}}), "unexpected type for status '"},
      {Value(Map{{"status", Value(std::uint64_t{0})}, {"detail", Value("x")}}), "unexpected type for detail: "},
      // The status is examined before the detail.
      {Value(Map{{"status", Value(value::Bytes{})}, {"detail", Value("x")}}), "unexpected type for status '"},
  };
  for (const auto& c : cases) {
    auto r = NewResponse(c.contents);
    ASSERT_FALSE(r.has_value()) << c.prefix;
    EXPECT_TRUE(r.error().text().starts_with(c.prefix)) << r.error().text();
  }
}

// The status error carries the cast's own message after the kind name; "1.0" is expected to be
// refused as an integer, so the cast's text ends with " to int".
TEST(Response, StatusMessageCarriesCastText) {
  auto r = NewResponse(Value(Map{{"status", Value("1.0")}}));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text().find("': unable to cast \"1.0\" of type "), std::string::npos) << r.error().text();
  EXPECT_TRUE(r.error().text().ends_with(" to int")) << r.error().text();
}

}  // namespace
}  // namespace api
