/*
 * Reads the real and boolean literals of typed parameters. readReal removes an optional sign and
 * handles the inf, infinity and nan words first. It then checks the mantissa and exponent grammar
 * by hand and checks underscore placement with underscoresOk on the whole text. Only then does it
 * drop the underscores and hand the text to platform::StrtodC for rounding. readBoolean only
 * matches the text against two fixed spelling tables.
 */
#include "parameter/literals.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/numbers.h"
#include "value/ascii.h"
#include "value/format.h"

namespace parameter {
namespace {

using value::asciiLower;
bool isDecimal(char c) { return c >= '0' && c <= '9'; }
// Letters count only through asciiLower, so 'A' to 'F' and 'a' to 'f' are both hex digits.
bool isHex(char c) { return isDecimal(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'f'); }

// Underscores may only separate digits; a base prefix counts as a digit, so 0x_ff is fine but
// _1, 1_, 1__0 and 1_.5 are not.
bool underscoresOk(std::string_view s) {
  // An underscore is allowed only when the previous character was a digit or prefix. A digit or
  // the end must then follow. For "1_.5", '1' sets '0', '_' sets '_', and '.' then sees '_' and
  // fails.
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  // The sign is skipped here, so the caller can pass the whole text, sign included.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  bool hex = false;
  // The scan starts after the prefix with saw already '0'. This lets an underscore follow the
  // prefix directly, as in "0x_1p0". Only 0x widens the digit set to hex letters.
  if (s.size() >= 2 && s[0] == '0' && (asciiLower(s[1]) == 'x' || asciiLower(s[1]) == 'o' || asciiLower(s[1]) == 'b')) {
    i = 2;
    saw = '0';
    hex = asciiLower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    // Without 0x, 'e' is "anything else", so in "1e_5" the underscore follows '!' and fails.
    if (isDecimal(c) || (hex && isHex(c))) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  // A trailing underscore, as in "1_", ends in '_' and fails.
  return saw != '_';
}

}  // namespace

std::optional<double> readReal(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  // The sign is remembered apart from its value because nan rejects either sign, so "+nan" fails
  // too.
  bool signed_ = !s.empty() && (s[0] == '+' || s[0] == '-');
  if (signed_) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The words match in any case, so "-iNf" gives negative infinity. "in" and "infx" fall through
  // to the grammar check and fail there.
  if (value::asciiEqualFold(s, "inf") || value::asciiEqualFold(s, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (value::asciiEqualFold(s, "nan")) {
    if (signed_) return std::nullopt;
    return std::numeric_limits<double>::quiet_NaN();
  }

  // Check the grammar here: strtod alone would also take "0x1" or a trailing "e".
  bool hex = s.size() >= 2 && s[0] == '0' && asciiLower(s[1]) == 'x';
  size_t i = hex ? 2 : 0;
  auto isDigit = [&](char c) { return hex ? isHex(c) : isDecimal(c); };
  size_t mantissaDigits = 0;
  // Underscores pass this loop anywhere; underscoresOk decides where they may stand. Only real
  // digits are counted, so "." or "_" alone leaves mantissaDigits at 0.
  for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); ++i) mantissaDigits += s[i] != '_';
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && (isDigit(s[i]) || s[i] == '_'); ++i) mantissaDigits += s[i] != '_';
  }
  if (mantissaDigits == 0) return std::nullopt;
  // Hex mantissas can contain 'e' as a digit, so they take 'p' as the exponent mark. Exponent
  // digits are always decimal.
  char exponentMark = hex ? 'p' : 'e';
  if (i < s.size() && asciiLower(s[i]) == exponentMark) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponentDigits = 0;
    for (; i < s.size() && (isDecimal(s[i]) || s[i] == '_'); ++i) exponentDigits += s[i] != '_';
    if (exponentDigits == 0) return std::nullopt;
  } else if (hex) {
    return std::nullopt;
  }
  // Any character the grammar did not consume, such as the space in "1 " or the second '.' in
  // "1.5.2", leaves i short of the end.
  if (i != s.size() || !underscoresOk(text)) return std::nullopt;

  // The converter gets the text without underscores, so "1_000.5" becomes "1000.5". The sign is
  // kept.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '_') clean += c;
  char* end = nullptr;
  double d = platform::StrtodC(clean.c_str(), &end);
  // The converter must consume the whole cleaned text. Since the inf words returned earlier, an
  // infinite result here can only come from overflow: "1e400" and "-1e400" fail, while "1e-400"
  // gives 0.
  if (end != clean.c_str() + clean.size()) return std::nullopt;
  // Underflow rounds to zero or a subnormal and is fine; only overflow is out of range.
  if (std::isinf(d)) return std::nullopt;
  return d;
}

value::Result<bool> readBoolean(std::string_view text) {
  // Matching is exact and case-sensitive, so "tRUE", " true" and "yes" all fall through to the
  // error.
  static constexpr std::string_view trueSpellings[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view falseSpellings[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto word : trueSpellings)
    if (text == word) return true;
  for (auto word : falseSpellings)
    if (text == word) return false;
  return value::fail("invalid boolean syntax: " + value::quote(text));
}

}  // namespace parameter
