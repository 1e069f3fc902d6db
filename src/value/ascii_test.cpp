#include "value/ascii.h"

#include <gtest/gtest.h>

namespace value {
namespace {

TEST(Ascii, LowersOnlyAsciiLetters) {
  // Bytes of UTF-8 and Latin-1 letters stay as they are, whatever a locale would make of them.
  EXPECT_EQ(asciiLower("PassWORD: \xc3\x89t\xc9 [Z@]"), "password: \xc3\x89t\xc9 [z@]");
  EXPECT_TRUE(asciiEqualFold("HTTPS", "https"));
  EXPECT_FALSE(asciiEqualFold("https", "http"));
  EXPECT_FALSE(asciiEqualFold("\xc3\x89", "\xc3\xa9"));
  EXPECT_TRUE(asciiStartsWithFold("Monday,", "MON"));
  EXPECT_FALSE(asciiStartsWithFold("Mo", "mon"));
}

TEST(Ascii, ReadsDigitsWithinTheirLimit) {
  const struct {
    std::string_view digits;
    unsigned base;
    std::uint64_t max;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"0", 10, UINT64_MAX, 0},
      {"65535", 10, 65535, 65535},
      {"65536", 10, 65535, std::nullopt},
      {"000000000000000000000000065535", 10, 65535, 65535},  // leading zeros never overflow
      {"18446744073709551615", 10, UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", 10, UINT64_MAX, std::nullopt},
      {"fF", 16, UINT64_MAX, 255},
      {"g", 16, UINT64_MAX, std::nullopt},
      {"", 10, UINT64_MAX, std::nullopt},
      {"+1", 10, UINT64_MAX, std::nullopt},
      {"-1", 10, UINT64_MAX, std::nullopt},
      {" 1", 10, UINT64_MAX, std::nullopt},
      {"1_0", 10, UINT64_MAX, std::nullopt},
      {"12", 2, UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readDigits(c.digits, c.base, c.max), c.number) << c.digits;
}

}  // namespace
}  // namespace value
