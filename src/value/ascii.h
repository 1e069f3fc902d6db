#pragma once
// ASCII's letters and digits, the same under every process locale: names, keywords, schemes and
// numbers in protocols and files are ASCII, and <cctype> would follow the user's locale.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace value {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// `text` with A-Z lowered; every other byte, UTF-8 included, as it is.
std::string asciiLower(std::string_view text);
// Equal once both are lowered.
bool asciiEqualFold(std::string_view a, std::string_view b);
// `text` begins with `prefix`, both lowered.
bool asciiStartsWithFold(std::string_view text, std::string_view prefix);

// 0-9 for the digits, 10-35 for the letters in either case, -1 for anything else.
constexpr int asciiDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = asciiLower(c);
  return c >= 'a' && c <= 'z' ? c - 'a' + 10 : -1;
}

// Digits of `base` (2 to 36) and nothing else: no sign, prefix, space or separator. None when
// `digits` is empty, holds anything else, or is above `max`: checked digit by digit, so no
// length overflows.
std::optional<std::uint64_t> readDigits(std::string_view digits, unsigned base = 10,
                                        std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

}  // namespace value
