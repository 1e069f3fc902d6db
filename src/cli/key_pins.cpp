/*
 * Parses semicolon-separated public-key pins into raw SHA-256 digests, and formats a digest back
 * as its pin text.
 */
#include "cli/key_pins.h"

#include <algorithm>
#include <optional>

#include "value/format.h"
#include "value/text_encoding.h"

namespace cli {
namespace {

constexpr std::string_view pinPrefix = "sha256//";
constexpr std::size_t sha256Size = 32;

}  // namespace

value::Result<std::vector<std::string>> parseKeyPins(std::string_view text) {
  std::vector<std::string> digests;
  std::size_t start = 0;
  for (;;) {
    // When no ';' is left, find returns npos, which is clamped to the end of the text. An empty
    // text or a trailing ';' therefore yields an empty pin, which fails.
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view pin = text.substr(start, end - start);
    std::optional<std::string> digest;
    if (pin.starts_with(pinPrefix)) digest = value::decodeBase64(pin.substr(pinPrefix.size()));
    // Only the canonical spelling: the same digest has a single pin text, the one logged.
    if (!digest || digest->size() != sha256Size || keyPinText(*digest) != pin)
      return value::fail("pin " + value::quote(pin) + " is not sha256// and the Base64 of 32 bytes");
    digests.push_back(std::move(*digest));
    // "sha256//X;sha256//Y" gives two digests: after the first pin, start moves past the ';', and
    // the second pin ends at the end of the text.
    if (end == text.size()) return digests;
    start = end + 1;
  }
}

std::string keyPinText(std::string_view sha256) {
  std::string text(pinPrefix);
  value::appendBase64(text, sha256);
  return text;
}

}  // namespace cli
