#include "value/ascii.h"

namespace value {

std::string asciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = asciiLower(c);
  return lowered;
}

bool asciiEqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiStartsWithFold(a, b);
}

bool asciiStartsWithFold(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
  return true;
}

std::optional<std::uint64_t> readDigits(std::string_view digits, unsigned base, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) {
    const int digit = asciiDigitValue(c);
    if (digit < 0 || unsigned(digit) >= base) return std::nullopt;
    if (number > (max - unsigned(digit)) / base) return std::nullopt;
    number = number * base + unsigned(digit);
  }
  return number;
}

}  // namespace value
