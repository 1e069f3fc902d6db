/*
 * Tests the pin codec. keyPinText turns a known digest into its pin, and parseKeyPins splits pins
 * separated by ';' back into 32-byte digests. Every malformed pin is refused with an error that
 * quotes that pin alone.
 */
#include "cli/key_pins.h"

#include <gtest/gtest.h>

#include "value/format.h"

namespace cli {
namespace {

// SHA-256 of the empty input, a digest with a well-known Base64 form.
const std::string emptySha256(
    "\xe3\xb0\xc4\x42\x98\xfc\x1c\x14\x9a\xfb\xf4\xc8\x99\x6f\xb9\x24\x27\xae\x41\xe4\x64\x9b\x93\x4c\xa4\x95\x99\x1b\x78"
    "\x52\xb8\x55",
    32);
const std::string emptyPin = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

TEST(KeyPins, TextAndDigestRoundTrip) {
  EXPECT_EQ(keyPinText(emptySha256), emptyPin);
  // Forty-three 'A' and one '=' make 44 Base64 characters, which is 33 bytes less one for the
  // padding: 32 zero bytes, the second digest expected below.
  auto pins = parseKeyPins(emptyPin + ";sha256//" + std::string(43, 'A') + "=");
  ASSERT_TRUE(pins.has_value()) << pins.error().text();
  ASSERT_EQ(pins->size(), 2u);
  EXPECT_EQ((*pins)[0], emptySha256);
  EXPECT_EQ((*pins)[1], std::string(32, '\0'));
}

TEST(KeyPins, MalformedPinsAreNamed) {
  const struct {
    std::string text, bad;
  } cases[] = {
      {"", ""},
      {"sha256//", "sha256//"},
      {"SHA256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=", "SHA256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"sha1//2jmj7l5rSw0yVb/vlWAYkK/YBwk=", "sha1//2jmj7l5rSw0yVb/vlWAYkK/YBwk="},
      {"sha256//" + std::string(42, 'A') + "==", "sha256//" + std::string(42, 'A') + "=="},  // 31 bytes
      {"sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"},
      {"sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFV=", "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFV="},
      {"sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMp JWZG3hSuFU=", "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMp JWZG3hSuFU="},
      {emptyPin + ";", ""},
      {emptyPin + ";x\n", "x\n"},
  };
  // The ';' cases show that a valid pin before a bad one never appears in the error, and that a
  // trailing ';' leaves an empty pin, quoted as "".
  for (const auto& c : cases) {
    auto pins = parseKeyPins(c.text);
    ASSERT_FALSE(pins.has_value()) << c.text;
    EXPECT_EQ(pins.error().text(), "pin " + value::quote(c.bad) + " is not sha256// and the Base64 of 32 bytes");
  }
}

}  // namespace
}  // namespace cli
