#pragma once
#include <string>
#include <string_view>

#include "value/error.h"

namespace selfsigned {

// The bundle password, a build setting (CMake cache variable LV_BUNDLE_PASSWORD).
std::string_view BundlePassword();

// A new RSA key and self-signed certificate valid for `validityDays`, as PKCS#12 bytes.
value::Result<std::string> SelfSignedCertificate(int validityDays, std::string_view password);

}  // namespace selfsigned
