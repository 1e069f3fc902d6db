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

// Standard Base64 with padding.
void appendBase64(std::string& out, std::string_view bytes);
// Accepts white space between characters; nothing after the padding.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace value
