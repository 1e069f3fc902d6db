/*
 * Checks Base64 on every tail length, UTF-8 decoding and encoding across one to four bytes, and
 * the UTF-16 surrogate split and join at the edges of the range.
 */
#include "value/text_encoding.h"

#include <gtest/gtest.h>

namespace value {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : cases) {
    std::string out;
    appendBase64(out, c.bytes);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(decodeBase64(c.text), c.bytes);
  }
  // A data character after '=' is refused, while white space anywhere is skipped.
  EXPECT_EQ(decodeBase64("Zg==Zm9v"), std::nullopt);  // data after the padding
  EXPECT_EQ(decodeBase64("Zm 9v\n"), "foo");
  EXPECT_EQ(decodeBase64("Zm9v!"), std::nullopt);
}

TEST(Utf8, DecodesAndRejects) {
  char32_t rune;
  EXPECT_EQ(decodeUtf8("\xe2\x82\xac", 0, rune), 3u);
  EXPECT_EQ(rune, U'\u20ac');
  for (std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
    EXPECT_EQ(decodeUtf8(bad, 0, rune), 0u) << bad;
  }
  std::string out;
  // One rune of each encoded length, one to four bytes, appended back to back.
  for (char32_t r : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) appendUtf8(out, r);
  EXPECT_EQ(out, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(Utf16, SplitsAndJoinsSurrogates) {
  const struct {
    char32_t rune;
    std::u16string units;
  } cases[] = {{U'a', u"a"}, {U'\uFFFD', u"\uFFFD"}, {U'\U00010000', u"\xD800\xDC00"}, {U'\U0010FFFF', u"\xDBFF\xDFFF"}};
  for (const auto& c : cases) {
    char16_t units[2];
    const int count = splitUtf16(c.rune, units);
    EXPECT_EQ(std::u16string(units, count), c.units);
    // U+10000 and U+10FFFF are the first and last runes that need a pair.
    if (count == 2) {
      EXPECT_TRUE(isHighSurrogate(units[0]) && isLowSurrogate(units[1]));
      EXPECT_EQ(joinSurrogates(units[0], units[1]), c.rune);
    }
  }
  EXPECT_FALSE(isSurrogate(0xD7FF) || isSurrogate(0xE000));
  EXPECT_TRUE(isSurrogate(0xD800) && isSurrogate(0xDFFF));
}

}  // namespace
}  // namespace value
