/*
 * Tests the XML property-list writer and reader against exact expected text and round trips. It
 * covers WriteXml and AppendXml output, the refused and replaced handling of characters XML 1.0
 * cannot carry, CheckXml agreeing with AppendXml, the date range the writer accepts, and how Read
 * treats documents from other writers, malformed documents, calendar-invalid dates and declared
 * entities. Each test walks a table of cases and names the failing input in its message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "plist/plist.h"
#include "value/format.h"

namespace plist {
namespace {

using value::Value;

// Builds a DateTime with no offset or zone set, so comparisons depend only on seconds and
// nanoseconds.
value::DateTime date(std::int64_t seconds, std::int32_t nanos = 0) {
  value::DateTime d;
  d.seconds = seconds;
  d.nanoseconds = nanos;
  return d;
}

// The text every written document is expected to start with, ahead of the root at one tab.
constexpr std::string_view prolog =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Keys come out in ascending byte order, the empty key first. The entry under "nothing" holds Null
// and is absent from the output. Empty strings and keys are written as self-closing tags, and
// empty containers as an open tag and a close tag on separate lines.
TEST(XmlPlist, DocumentIsExact) {
  value::DateTime withZone = date(1710000000, 750'000'000);
  // The offset and zone do not show in the output: the date is written in UTC, 1710000000 being
  // 2024-03-09T16:00:00Z, and the 0.75 seconds are dropped.
  withZone.offsetSeconds = 3600;
  withZone.zone = "CET";
  // In this text, & < > " ' become entity or character references, and tab, line feed and carriage
  // return become &#x9; &#xA; &#xD;. The byte \xff and the control character \x01 both come out as
  // U+FFFD.
  value::Map m{
      {"text", "a&b<c>d\"e'f\tg\nh\ri \xff j \x01 k \xc3\xa9"},
      {"empty", ""},
      {"", "empty key"},
      {"signed", std::int64_t{-42}},
      {"unsigned", std::numeric_limits<std::uint64_t>::max()},
      {"native", value::NativeInt{7}},
      {"reals", value::Array{1.5, 100.0, 1e6, 123456.0, 1234567.0, 1e-4, 1e-5, 0.1, -2.5e-300, 1e21, 0.0,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), value::Real32{0.1f}}},
      {"yes", true},
      {"no", false},
      {"when", withZone},
      {"data", value::Bytes{std::string("\x00\x01\xfe" "ab", 5)}},
      {"nothing", value::Null{}},
      {"emptyArray", value::Array{}},
      {"emptyDict", value::Map{}},
  };
  auto xml = plist::WriteXml(m);
  ASSERT_TRUE(xml) << xml.error().text();
  // Reals use the fewest digits that read back, switching to exponent form from 1e6 up and below
  // 1e-4 (1234567 gives 1.234567e+06, 123456 stays plain). Real32 0.1f prints as 0.1.
  std::string expected = std::string(prolog) +
                         "\t<dict>\n"
                         "\t\t<key/>\n"
                         "\t\t<string>empty key</string>\n"
                         "\t\t<key>data</key>\n"
                         "\t\t<data>AAH+YWI=</data>\n"
                         "\t\t<key>empty</key>\n"
                         "\t\t<string/>\n"
                         "\t\t<key>emptyArray</key>\n"
                         "\t\t<array>\n"
                         "\t\t</array>\n"
                         "\t\t<key>emptyDict</key>\n"
                         "\t\t<dict>\n"
                         "\t\t</dict>\n"
                         "\t\t<key>native</key>\n"
                         "\t\t<integer>7</integer>\n"
                         "\t\t<key>no</key>\n"
                         "\t\t<false/>\n"
                         "\t\t<key>reals</key>\n"
                         "\t\t<array>\n"
                         "\t\t\t<real>1.5</real>\n"
                         "\t\t\t<real>100</real>\n"
                         "\t\t\t<real>1e+06</real>\n"
                         "\t\t\t<real>123456</real>\n"
                         "\t\t\t<real>1.234567e+06</real>\n"
                         "\t\t\t<real>0.0001</real>\n"
                         "\t\t\t<real>1e-05</real>\n"
                         "\t\t\t<real>0.1</real>\n"
                         "\t\t\t<real>-2.5e-300</real>\n"
                         "\t\t\t<real>1e+21</real>\n"
                         "\t\t\t<real>0</real>\n"
                         "\t\t\t<real>inf</real>\n"
                         "\t\t\t<real>-inf</real>\n"
                         "\t\t\t<real>nan</real>\n"
                         "\t\t\t<real>0.1</real>\n"
                         "\t\t</array>\n"
                         "\t\t<key>signed</key>\n"
                         "\t\t<integer>-42</integer>\n"
                         "\t\t<key>text</key>\n"
                         "\t\t<string>a&amp;b&lt;c&gt;d&#34;e&#39;f&#x9;g&#xA;h&#xD;i \xef\xbf\xbd j \xef\xbf\xbd k "
                         "\xc3\xa9</string>\n"
                         "\t\t<key>unsigned</key>\n"
                         "\t\t<integer>18446744073709551615</integer>\n"
                         "\t\t<key>when</key>\n"
                         "\t\t<date>2024-03-09T16:00:00Z</date>\n"
                         "\t\t<key>yes</key>\n"
                         "\t\t<true/>\n"
                         "\t</dict>\n"
                         "</plist>";
  EXPECT_EQ(*xml, expected);
}

TEST(XmlPlist, ScalarRootAndEncodingFailures) {
  // A string that looks like a version number stays a string root.
  auto xml = plist::WriteXml("5.10.0");
  ASSERT_TRUE(xml);
  EXPECT_EQ(*xml, std::string(prolog) + "\t<string>5.10.0</string>\n</plist>");
  // Null fails the write inside an array or as the root, unlike in a dictionary above.
  EXPECT_FALSE(plist::WriteXml(value::Array{value::Null{}}));
  EXPECT_FALSE(plist::WriteXml(value::Null{}));
}

// Each case is written, then read back through Read, comparing both the value and its variant
// kind.
TEST(XmlPlist, RoundTripKeepsValueAndKind) {
  // Written, then read: non-negative integers read back unsigned; reals are 64-bit in XML;
  // dates lose their fraction of a second.
  struct Case {
    Value written, read;
  };
  std::vector<Case> cases = {
      {"", ""},
      {"a&b<c>\"'\t\n\r \xc3\xa9", "a&b<c>\"'\t\n\r \xc3\xa9"},
      {"  spaced  ", "  spaced  "},
      {std::int64_t{-500}, std::int64_t{-500}},
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {std::int64_t{5}, std::uint64_t{5}},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
      {0.1, 0.1},
      {1.7976931348623157e308, 1.7976931348623157e308},
      {5e-324, 5e-324},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
      {value::Real32{0.1f}, 0.1},
      {true, true},
      {false, false},
      {date(1710000000, 5), date(1710000000)},
      {date(-62135596800), date(-62135596800)},
      {value::Bytes{std::string("\0\xff", 2)}, value::Bytes{std::string("\0\xff", 2)}},
      {value::Array{}, value::Array{}},
      {value::Map{{"", value::Map{}}, {"k", value::Array{"v", std::int64_t{-1}}}},
       value::Map{{"", value::Map{}}, {"k", value::Array{"v", std::int64_t{-1}}}}},
      // Keys keep what an XML reader would normalise (line ends, surrounding white space).
      {value::Map{{"\r", 1.0}, {"a\r\nb", 2.0}, {" \tk\n ", 3.0}},
       value::Map{{"\r", 1.0}, {"a\r\nb", 2.0}, {" \tk\n ", 3.0}}},
      // What XML 1.0 cannot carry at all, in keys as in texts, becomes U+FFFD.
      {value::Map{{"c\x01", "d\x1f\xef\xbf\xbf"}}, value::Map{{"c\xef\xbf\xbd", "d\xef\xbf\xbd\xef\xbf\xbd"}}},
  };
  for (auto& c : cases) {
    auto xml = plist::WriteXml(c.written);
    ASSERT_TRUE(xml);
    auto v = plist::Read(*xml);
    ASSERT_TRUE(v) << *xml << v.error().text();
    // The index check makes the kind part of the comparison, so a signed 5 read back as signed
    // would fail here.
    EXPECT_EQ(v->v.index(), c.read.v.index()) << *xml;
    EXPECT_EQ(*v, c.read) << *xml;
  }
}

// Every character XML 1.0 cannot carry, and its neighbours that it can.
TEST(XmlPlist, FirstUncarriable) {
  const struct {
    std::string text;
    std::optional<char32_t> first;
  } cases[] = {
      {"", std::nullopt},
      {"plain \t\n\r \x7f \xc2\x85 \xef\xbf\xbd \xef\xbf\xbc \xf0\x9f\x98\x80", std::nullopt},
      {"\xff\xfe not UTF-8", std::nullopt},  // bytes, not characters: written as U+FFFD
      {std::string("a\0b", 3), 0x0},
      {"a\x01\x02", 0x1},
      {"\x08", 0x8},
      {"\x0b", 0xb},
      {"\x0c", 0xc},
      {"\x0e", 0xe},
      {"x\x1f", 0x1f},
      {"\xef\xbf\xbe", 0xfffe},
      {"a\xef\xbf\xbf", 0xffff},
      {"\xef\xbf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plist::FirstUncarriable(c.text), c.first) << value::quote(c.text);
}

// Refused, a text XML cannot carry fails the writing and names its key; replaced (the default),
// it is written as U+FFFD.
TEST(XmlPlist, TextsXmlCannotCarryAreRefusedWhenAsked) {
  const struct {
    Value v;
    std::string error;
  } cases[] = {
      {value::Map{{"k\x01", "one"}, {"k\x02", "two"}},
       "plist: key \"k\\x01\" holds U+0001, which XML 1.0 cannot carry"},
      {value::Map{{"a", value::Array{"fine", value::Map{{"b", "ok"}}, "x\x0c"}}},
       "plist: the string under key \"a\" holds U+000C, which XML 1.0 cannot carry"},
      {value::Map{{"a", value::Map{{"b", "\xef\xbf\xbe"}}}},
       "plist: the string under key \"b\" holds U+FFFE, which XML 1.0 cannot carry"},
      {Value("\x1f"), "plist: a string holds U+001F, which XML 1.0 cannot carry"},
  };
  for (const auto& c : cases) {
    std::string out;
    // With refused, AppendXml and CheckXml fail with the same text, while the default mode writes
    // the same values.
    auto written = plist::AppendXml(out, c.v, 1, plist::XmlTexts::refused);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), c.error);
    auto checked = plist::CheckXml(c.v, 1, plist::XmlTexts::refused);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), c.error);
    EXPECT_TRUE(plist::WriteXml(c.v)) << c.error;
    EXPECT_TRUE(plist::CheckXml(c.v, 1)) << c.error;
  }
  // What XML carries is written alike in both modes; bytes that are not UTF-8 become U+FFFD.
  const Value fine = value::Map{{"k\t", "a\r\n\xef\xbf\xbd\xff"}};
  std::string replaced, refused;
  ASSERT_TRUE(plist::AppendXml(replaced, fine, 1));
  ASSERT_TRUE(plist::AppendXml(refused, fine, 1, plist::XmlTexts::refused));
  EXPECT_EQ(refused, replaced);
}

// Accepts what other writers produce: a hex integer with surrounding spaces, -INF in any case,
// CDATA, Base64 broken over lines, a fractional date, a bare value as root, and a byte order mark
// with a character reference.
TEST(XmlPlist, ReadsOtherWriters) {
  struct Case {
    std::string xml;
    Value v;
  };
  std::vector<Case> cases = {
      {"<plist><dict><key>a</key><integer> 0x1F </integer><key>b</key><real>-INF</real></dict></plist>",
       value::Map{{"a", std::uint64_t{31}}, {"b", -std::numeric_limits<double>::infinity()}}},
      {"<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<array>\n\t<string><![CDATA[<x>]]></string>\n"
       "\t<data>\n\tAAH+\n\tYWI=\n\t</data>\n\t<date>2024-03-09T16:00:00.5Z</date>\n</array>\n</plist>\n",
       value::Array{"<x>", value::Bytes{std::string("\x00\x01\xfe" "ab", 5)}, date(1710000000, 500'000'000)}},
      {"<string>bare &amp; root</string>", "bare & root"},
      {"\xef\xbb\xbf<plist><string>caf&#xe9;</string></plist>", "caf\xc3\xa9"},
  };
  for (auto& c : cases) {
    auto v = plist::Read(c.xml);
    ASSERT_TRUE(v) << c.xml << v.error().text();
    EXPECT_EQ(*v, c.v) << c.xml;
  }
}

TEST(XmlPlist, RejectsMalformedDocuments) {
  // Six hundred nested arrays, well formed as XML, so only the depth check refuses them.
  std::string deep = "<plist>";
  for (int i = 0; i < 600; ++i) deep += "<array>";
  for (int i = 0; i < 600; ++i) deep += "</array>";
  deep += "</plist>";
  struct Case {
    std::string xml, error;
  };
  // One below the int64 minimum is refused rather than widened.
  std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?><plist><dict>", "plist: invalid XML: Start-end tags mismatch at offset 33"},
      {"<plist><integer>12a</integer></plist>", "plist: invalid integer: 12a"},
      {"<plist><integer>-9223372036854775809</integer></plist>", "plist: invalid integer: -9223372036854775809"},
      {"<plist><real>one</real></plist>", "plist: invalid real: one"},
      {"<plist><date>2024-13-09T16:00:00Z</date></plist>", "plist: invalid date: 2024-13-09T16:00:00Z"},
      {"<plist><data>!!</data></plist>", "plist: invalid Base64 data"},
      {"<plist><dict><string>x</string></dict></plist>", "plist: expected key in dict, found string"},
      {"<plist><dict><key>x</key></dict></plist>", "plist: missing value for key in dict"},
      {"<plist><blob/></plist>", "plist: unknown element blob"},
      {"<plist></plist>", "plist: empty XML property list"},
      {deep, "plist: nesting too deep"},
  };
  for (auto& c : cases) {
    auto v = plist::Read(c.xml);
    ASSERT_FALSE(v) << c.xml;
    EXPECT_EQ(v.error().text(), c.error);
  }
}

// -62167219200 is 0000-01-01T00:00:00Z and 253402300799 is 9999-12-31T23:59:59Z. One second
// outside either end is refused. The fraction of the top case is dropped in the text.
TEST(XmlPlist, WritesOnlyDatesItReads) {
  // Four-digit years in UTC: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z. Outside them every
  // way of writing fails before a byte is written, as the JSON writer does.
  struct Case {
    value::DateTime d;
    const char* text;  // nullptr: refused
  } cases[] = {
      {date(-62167219200), "0000-01-01T00:00:00Z"},
      {date(253402300799, 999'999'999), "9999-12-31T23:59:59Z"},
      {date(-62167219201), nullptr},
      {date(253402300800), nullptr},
      {date(std::numeric_limits<std::int64_t>::min()), nullptr},
      {date(std::numeric_limits<std::int64_t>::max()), nullptr},
  };
  for (const auto& c : cases) {
    const value::Map m{{"when", c.d}};
    // Appending to a string that already holds text still reports success or failure.
    std::string appended = "before";
    auto xml = plist::WriteXml(value::Array{c.d});
    auto append = plist::AppendXml(appended, m, 1);
    if (c.text != nullptr) {
      ASSERT_TRUE(xml) << c.text;
      EXPECT_NE(xml->find(std::string("<date>") + c.text + "</date>"), std::string::npos) << *xml;
      // Read back, the date keeps only its whole seconds.
      EXPECT_EQ(plist::Read(*xml), Value(value::Array{date(c.d.seconds)})) << c.text;
      EXPECT_TRUE(append);
      EXPECT_TRUE(plist::CheckXml(m, 1));
      continue;
    }
    ASSERT_FALSE(xml) << c.d.seconds << ": " << *xml;
    EXPECT_EQ(xml.error().text(), "plist: date year outside of range [0,9999]");
    ASSERT_FALSE(append) << c.d.seconds;
    EXPECT_EQ(append.error().text(), "plist: date year outside of range [0,9999]");
    // CheckXml gives the same error for a dictionary and for an array holding the date.
    for (auto checked : {plist::CheckXml(m, 1), plist::CheckXml(Value(value::Array{c.d}), 1)}) {
      ASSERT_FALSE(checked) << c.d.seconds;
      EXPECT_EQ(checked.error().text(), "plist: date year outside of range [0,9999]");
    }
  }
}

TEST(XmlPlist, DatesAreCheckedAsCalendarDates) {
  // A day past the end of its month is refused rather than read as a day of the next month; a
  // leap second reads as the next second, as before.
  for (const char* text : {"2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z", "2024-03-09T24:00:00Z",
                           "2024-03-09T16:00:00.Z", "2024-03-09T16:00:00+01:00", "2024-03-09T16:00:00"}) {
    auto v = plist::Read(std::string("<plist><date>") + text + "</date></plist>");
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().text(), std::string("plist: invalid date: ") + text);
  }
  // Surrounding white space is trimmed, and the leap second 2016-12-31T23:59:60Z reads as the next
  // second, 1483228800.
  EXPECT_EQ(plist::Read("<plist><date> 2016-12-31T23:59:60Z </date></plist>"), Value(date(1483228800)));
  // 1709164800 is 2024-02-29T00:00:00Z. Fraction digits past the ninth are cut off, not rounded,
  // giving 123456789 nanoseconds.
  EXPECT_EQ(plist::Read("<plist><date>2024-02-29T00:00:00.123456789999Z</date></plist>"),
            Value(date(1709164800, 123'456'789)));
}

TEST(XmlPlist, NoExternalEntities) {
  // An entity declared in the DTD is not expanded, so no file is ever read.
  auto v = plist::Read(
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<plist><string>&x;</string></plist>");
  ASSERT_TRUE(v);
  // The reference stays as the literal text "&x;".
  EXPECT_EQ(*v, Value("&x;"));
}

}  // namespace
}  // namespace plist
