/*
 * Tests the At conversions. Every name and alias must read to its event through both UnmarshalText
 * and SetString. Near misses must be refused with the exact message and leave the value as it was.
 * Every value must round-trip through String and MarshalText, and values outside the eight must
 * abort.
 */
#include "suntrigger/at.h"

#include <gtest/gtest.h>

namespace suntrigger {
namespace {

TEST(At, ReadsEveryAcceptedText) {
  const struct {
    const char* text;
    At value;
  } cases[] = {
      {"astronomical dawn", At::AstronomicalDawn},
      {"nautical dawn", At::NauticalDawn},
      {"dawn", At::Dawn},
      {"sunrise", At::Sunrise},
      {"sunset", At::Sunset},
      {"dusk", At::Dusk},
      {"nautical dusk", At::NauticalDusk},
      {"astronomical dusk", At::AstronomicalDusk},
      {"night end", At::AstronomicalDawn},
      {"night begin", At::AstronomicalDusk},
      {"sunrise limit", At::Sunrise},
      {"sunset limit", At::Sunset},
  };
  for (const auto& c : cases) {
    // Starting from Sunset means a call that changed nothing would fail every case except the two
    // sunset texts.
    At at = At::Sunset;
    ASSERT_TRUE(UnmarshalText(at, c.text)) << c.text;
    EXPECT_EQ(at, c.value) << c.text;
    At viaSetString = At::Sunset;
    ASSERT_TRUE(SetString(viaSetString, c.text));
    EXPECT_EQ(viaSetString, c.value);
  }
}

TEST(At, RefusesOtherTextsAndKeepsTheValue) {
  // Each text differs from an accepted name only by case, spacing, a trailing newline or a missing
  // word, which an exact match must reject.
  const char* texts[] = {"Sunrise", "", " dusk", "dusk ", "SUNSET", "night", "astronomical  dawn", "sunrise\n"};
  for (const char* text : texts) {
    At at = At::NauticalDusk;
    auto result = UnmarshalText(at, text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().text(), std::string("[At] unknown string value:") + text);
    EXPECT_EQ(at, At::NauticalDusk);
  }
  // A NUL byte inside is part of the text, not its end.
  At at = At::Dawn;
  // The explicit length of 5 keeps the NUL inside the view, so the comparison with "dusk" sees
  // five bytes against four.
  EXPECT_FALSE(UnmarshalText(at, std::string_view("dusk\0", 5)));
}

// What is written reads back as the same event; no user sees the written names, so they are
// not restated here.
TEST(At, ZeroValueIsAstronomicalDawnAndEveryValueRoundTrips) {
  // A value-initialised At is 0.
  EXPECT_EQ(At{}, At::AstronomicalDawn);
  for (int i = 0; i < 8; ++i) {
    At back = At::Sunrise;
    ASSERT_TRUE(UnmarshalText(back, String(static_cast<At>(i))));
    EXPECT_EQ(static_cast<int>(back), i);
    At marshalled = At::Sunrise;
    ASSERT_TRUE(UnmarshalText(marshalled, MarshalText(static_cast<At>(i)).value()));
    EXPECT_EQ(static_cast<int>(marshalled), i);
  }
}

TEST(AtDeathTest, StringOfAnUnknownValueStops) {
  // EXPECT_DEATH reads the message as a regular expression, hence the escaped parentheses; 8 and
  // -1 cover both sides of the range.
  EXPECT_DEATH((void)String(static_cast<At>(8)), "unimplemented String\\(\\) case for At");
  EXPECT_DEATH((void)MarshalText(static_cast<At>(-1)), "unimplemented String\\(\\) case for At");
}

}  // namespace
}  // namespace suntrigger
