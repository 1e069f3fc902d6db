#pragma once
// Pins of the daemon's public key, in the form users compute with the openssl command line:
// "sha256//" and the Base64 SHA-256 digest of the key's SubjectPublicKeyInfo; several are
// separated by ";". A pin names the key, not the certificate, so it survives renewals that keep
// the key.
#include <string>
#include <string_view>
#include <vector>

#include "value/error.h"

namespace cli {

// The digests (32 bytes each) of the pins in `text`; every pin must be well formed.
value::Result<std::vector<std::string>> parseKeyPins(std::string_view text);

// A digest written as a pin.
std::string keyPinText(std::string_view sha256);

}  // namespace cli
