/*
 * Tests locale-independent reading of reals. The strtod fallback is compared, text by text, with
 * the standard library's from_chars. StrtodC and FromChars must read "1.5" alike under a
 * decimal-comma locale.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

namespace platform {
namespace {

// The fallback must read like the standard library's from_chars: the same value, the same stop
// and the same error for each text.
TEST(FromChars, FallbackReadsAsTheStandardLibrary) {
  // Also texts that strtod takes but from_chars refuses or reads shorter: '+', leading space,
  // hexadecimal (for "0x1p3" only the "0" is read), overflow, underflow and a subnormal.
  const char* texts[] = {"0",     "-0",     "1.5",    "-2.25e3", "1e-5",  "6.02214076e23", ".5",    "5.",   "1e",
                         "1e+",   "0x1p3",  "-0x10",  "+1",      " 1",    "\t1",           "",      "-",    "abc",
                         "inf",   "-Infinity", "nan", "nan(1)", "1e400", "-1e400",         "1e-400", "1e-310", "12abc", "1.2.3",
                         "0.1e-3x"};
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  for (const char* text : texts) {
    const char* last = text + std::strlen(text);
    double expected = 7, got = 7;
    const auto want = std::from_chars(text, last, expected);
    const auto have = detail::FromCharsByStrtod(text, last, got);
    // Stops are compared as offsets, since the fallback maps its copy's end back onto the caller's
    // text.
    EXPECT_EQ(have.ptr - text, want.ptr - text) << '"' << text << '"';
    EXPECT_EQ(have.ec, want.ec) << '"' << text << '"';
    // On an error the value is left alone, so there is nothing to compare.
    if (want.ec != std::errc{}) continue;
    // NaN never equals itself.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
    } else {
      EXPECT_EQ(got, expected) << '"' << text << '"';
    }
  }
#else
  GTEST_SKIP() << "this standard library has no from_chars for reals to compare with";
#endif
}

// A locale with a decimal comma must not change what is read.
TEST(StrtodC, IgnoresTheProcessLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  char* end = nullptr;
  const char text[] = "1.5";
  EXPECT_EQ(StrtodC(text, &end), 1.5);
  EXPECT_EQ(end, text + 3);
  double d = 0;
  EXPECT_EQ(FromChars(text, text + 3, d).ec, std::errc{});
  EXPECT_EQ(d, 1.5);
  std::setlocale(LC_NUMERIC, before.c_str());
  // The skip comes after the restore; without the locale the checks still ran, in C.
  if (!comma) GTEST_SKIP() << "no de_DE.UTF-8 locale here: read only in the C locale";
}

}  // namespace
}  // namespace platform
