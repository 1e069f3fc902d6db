#pragma once
// UTF-8 and Base64, shared by every reader and writer of text.
#include <optional>
#include <string>
#include <string_view>

namespace value {

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& rune);
void appendUtf8(std::string& out, char32_t rune);

// UTF-16: a rune above U+FFFF is two units, a high surrogate (D800-DBFF) then a low one
// (DC00-DFFF); a surrogate alone is no rune.
constexpr bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr char32_t joinSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }
// The units of `rune`: one below U+10000, else a surrogate pair. Returns how many.
constexpr int splitUtf16(char32_t rune, char16_t units[2]) {
  if (rune < 0x10000) {
    units[0] = char16_t(rune);
    return 1;
  }
  units[0] = char16_t(0xD800 + ((rune - 0x10000) >> 10));
  units[1] = char16_t(0xDC00 + ((rune - 0x10000) & 0x3FF));
  return 2;
}

// Standard Base64 with padding.
void appendBase64(std::string& out, std::string_view bytes);
// Accepts white space between characters; nothing after the padding.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace value
