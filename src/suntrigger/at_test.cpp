#include "suntrigger/at.h"

#include <gtest/gtest.h>

namespace suntrigger {
namespace {

TEST(At, ReadsEveryAcceptedText) {
  const struct {
    const char* text;
    At value;
    const char* written;
  } cases[] = {
      {"astronomical dawn", At::AstronomicalDawn, "astronomical dawn"},
      {"nautical dawn", At::NauticalDawn, "nautical dawn"},
      {"dawn", At::Dawn, "dawn"},
      {"sunrise", At::Sunrise, "sunrise"},
      {"sunset", At::Sunset, "sunset"},
      {"dusk", At::Dusk, "dusk"},
      {"nautical dusk", At::NauticalDusk, "nautical dusk"},
      {"astronomical dusk", At::AstronomicalDusk, "astronomical dusk"},
      {"night end", At::AstronomicalDawn, "astronomical dawn"},
      {"night begin", At::AstronomicalDusk, "astronomical dusk"},
      {"sunrise limit", At::Sunrise, "sunrise"},
      {"sunset limit", At::Sunset, "sunset"},
  };
  for (const auto& c : cases) {
    At at = At::Sunset;
    ASSERT_TRUE(UnmarshalText(at, c.text)) << c.text;
    EXPECT_EQ(at, c.value) << c.text;
    EXPECT_EQ(String(at), c.written);
    EXPECT_EQ(MarshalText(at).value(), c.written);
    At viaSetString = At::Sunset;
    ASSERT_TRUE(SetString(viaSetString, c.text));
    EXPECT_EQ(viaSetString, c.value);
  }
}

TEST(At, RefusesOtherTextsAndKeepsTheValue) {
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
  EXPECT_FALSE(UnmarshalText(at, std::string_view("dusk\0", 5)));
}

TEST(At, ZeroValueIsAstronomicalDawnAndEveryValueRoundTrips) {
  EXPECT_EQ(At{}, At::AstronomicalDawn);
  for (int i = 0; i < 8; ++i) {
    At back = At::Sunrise;
    ASSERT_TRUE(UnmarshalText(back, String(static_cast<At>(i))));
    EXPECT_EQ(static_cast<int>(back), i);
  }
}

TEST(AtDeathTest, StringOfAnUnknownValueStops) {
  EXPECT_DEATH((void)String(static_cast<At>(8)), "unimplemented String\\(\\) case for At");
  EXPECT_DEATH((void)MarshalText(static_cast<At>(-1)), "unimplemented String\\(\\) case for At");
}

}  // namespace
}  // namespace suntrigger
