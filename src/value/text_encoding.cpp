/*
 * Encodes and decodes UTF-8 one rune at a time, and Base64 over whole byte strings. Decoding
 * reports failure as a zero length or an empty optional rather than by throwing; the encoders
 * append to the caller's string.
 */
#include "value/text_encoding.h"

#include <cstdint>

namespace value {

std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& rune) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  // i must be below text.size(): the lead byte is read before any bounds check.
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    rune = b0;
    return 1;
  }
  std::size_t length;
  char32_t min;
  // The lead byte gives the length and its payload bits; a continuation byte, or a byte of 0xF8 or
  // above, used as a lead falls to the else and yields 0.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, rune = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, rune = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, rune = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    rune = (rune << 6) | (byte(k) & 0x3F);
  }
  // min rejects overlong forms, such as a value below 0x80 spread over two bytes; the other tests
  // reject values past U+10FFFF and surrogates.
  if (rune < min || rune > 0x10FFFF || isSurrogate(rune)) return 0;
  return length;
}

void appendUtf8(std::string& out, char32_t rune) {
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

namespace {
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void appendBase64(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  // Each group of up to three bytes takes four characters, so 4 bytes reserve 8; the loops then
  // write into that space.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + start;
  const auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = u(i) << 16 | u(i + 1) << 8 | u(i + 2);
    *to++ = base64Alphabet[n >> 18];
    *to++ = base64Alphabet[(n >> 12) & 63];
    *to++ = base64Alphabet[(n >> 6) & 63];
    *to++ = base64Alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // One leftover byte gives two characters and "=="; two give three characters and "=".
  const std::uint32_t n = u(i) << 16 | (rest == 2 ? u(i + 1) << 8 : 0);
  *to++ = base64Alphabet[n >> 18];
  *to++ = base64Alphabet[(n >> 12) & 63];
  *to++ = rest == 2 ? base64Alphabet[(n >> 6) & 63] : '=';
  *to = '=';
}

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  bool padded = false;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=') {
      padded = true;
      continue;
    } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      continue;
    } else {
      return std::nullopt;
    }
    if (padded) return std::nullopt;
    // Six bits go in per character and a byte comes out once eight are held. bits stays below 8
    // between characters, so only the low 14 bits of acc matter. Bits left at the end are dropped:
    // "Zg==" holds 12 bits, which is one byte and four spare.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace value
