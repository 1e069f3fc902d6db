#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "value/error.h"

namespace selfsigned {

// The bundle password, a build setting (CMake cache variable LV_BUNDLE_PASSWORD).
std::string_view BundlePassword();

// A new 2048-bit RSA key and a self-signed certificate for it (common name "*", key usage
// keyEncipherment only), valid for `validityDays` days of exactly 86,400 seconds from now,
// as the DER bytes of a PKCS#12 bundle under `password`. The bundle uses the legacy algorithms
// (RC2-40 certificate bags, triple-DES key bag, HMAC-SHA-1 MAC) that many PKCS#12 readers still expect.
value::Result<std::string> SelfSignedCertificate(std::int64_t validityDays, std::string_view password);

}  // namespace selfsigned
