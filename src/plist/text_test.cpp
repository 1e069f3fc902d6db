/*
 * Tests Read on the OpenStep text form with three tables: inputs with their expected values,
 * broken inputs with their exact error texts and offsets, and dates that must fail calendar
 * checks.
 */
#include <gtest/gtest.h>

#include "plist/plist.h"

namespace plist {
namespace {

using value::Value;

TEST(TextPlist, ReadsOpenStepAndGNUstep) {
  value::DateTime noon;
  // 978307200 is 2001-01-01 00:00:00 UTC. Noon at +0100 is 11:00 UTC, hence 12 hours less one.
  noon.seconds = 978307200 + 12 * 3600 - 3600;
  struct Case {
    std::string text;
    Value v;
  };
  // Unquoted and quoted scalars alike read as strings; only the <*..> forms give integers, reals,
  // booleans and dates.
  std::vector<Case> cases = {
      {"", value::Map{}},
      {"  // only a comment\n /* and another */ ", value::Map{}},
      {"{ a = b; \"quoted key\" = \"x\\ny\\t\\\"z\\\\\"; list = (1, two, \"3\",); }",
       value::Map{{"a", "b"}, {"quoted key", "x\ny\t\"z\\"}, {"list", value::Array{"1", "two", "3"}}}},
      {"(a/b.c:d-e_f$+, ())", value::Array{"a/b.c:d-e_f$+", value::Array{}}},
      {"<0fbd 7780>", value::Bytes{"\x0f\xbd\x77\x80"}},
      {"\"\\U00e9\\u20AC\\ud83d\\ude00\\101\\351\"", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "A\xc3\xa9"},
      {"{n = <*I-5>; u = <*I42>; r = <*R1.5>; y = <*BY>; f = <*BN>; d = <*D2001-01-01 12:00:00 +0100>}",
       value::Map{{"n", std::int64_t{-5}},
                  {"u", std::uint64_t{42}},
                  {"r", 1.5},
                  {"y", true},
                  {"f", false},
                  {"d", noon}}},
      {"a = 1; /* strings file */ b = \"2\";", value::Map{{"a", "1"}, {"b", "2"}}},
      {"'single'", "single"},
      {"{ nested = { deeper = (x); }; }", value::Map{{"nested", value::Map{{"deeper", value::Array{"x"}}}}}},
  };
  for (auto& c : cases) {
    // None of these start with "bplist" or read as XML, so Read falls through to the text form.
    auto v = plist::Read(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().text();
    EXPECT_EQ(*v, c.v) << c.text;
  }
}

TEST(TextPlist, RejectsBrokenText) {
  struct Case {
    std::string text, error;
  };
  // Errors met at a '<' report its offset, 0 here. Six hundred open parentheses exceed the nesting
  // limit before the data runs out.
  std::vector<Case> cases = {
      {"\"open", "plist: invalid text property list: unterminated quoted string at offset 5"},
      {"{ a = b;", "plist: invalid text property list: unterminated dictionary at offset 8"},
      {"(a, b", "plist: invalid text property list: unterminated array at offset 5"},
      {"{ a b }", "plist: invalid text property list: expected '=' at offset 4"},
      {"{ a = b c }", "plist: invalid text property list: expected ';' at offset 8"},
      {"(a b)", "plist: invalid text property list: expected ',' or ')' at offset 3"},
      {"<0fb>", "plist: invalid text property list: odd number of hex digits in data at offset 0"},
      {"<0g>", "plist: invalid text property list: invalid data at offset 0"},
      {"<*Ix>", "plist: invalid text property list: invalid integer at offset 0"},
      {"<*D2001-01-01>", "plist: invalid text property list: invalid date at offset 0"},
      {"/* open", "plist: invalid text property list: unterminated comment at offset 0"},
      {"a b", "plist: invalid text property list: unexpected data after the value at offset 2"},
      {"{ (a) = b; }", "plist: invalid text property list: dictionary key is not a string at offset 5"},
      {"#", "plist: invalid text property list: unexpected character at offset 0"},
      {std::string(600, '('), "plist: nesting too deep"},
  };
  for (auto& c : cases) {
    auto v = plist::Read(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().text(), c.error);
  }
}

TEST(TextPlist, DatesAreCheckedAsCalendarDates) {
  // Refused, in order: a day February 2023 lacks, April 31, a fraction of a second, and an offset
  // written with a colon.
  for (const char* text : {"<*D2023-02-29 00:00:00 +0000>", "<*D2024-04-31 12:00:00 +0000>",
                           "<*D2024-03-09 12:00:00.5 +0000>", "<*D2024-03-09 12:00:00 +01:00>"}) {
    auto v = plist::Read(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().text(), "plist: invalid text property list: invalid date at offset 0") << text;
  }
  value::DateTime leap;
  // 2017-01-01 00:59:60 at +0100 is the leap second 2016-12-31 23:59:60 UTC, which reads as the
  // next second, 2017-01-01 00:00:00 UTC.
  leap.seconds = 1483228800;
  EXPECT_EQ(plist::Read("<*D2017-01-01 00:59:60 +0100>"), value::Value(leap));
}

}  // namespace
}  // namespace plist
